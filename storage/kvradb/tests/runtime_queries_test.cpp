// Positions, last items, media, document parameters, FM lists and libraries in books2.db.
#include "app/text/cp1251_convert.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/tests/db_probe.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

// Both ids are 32 characters long, the declared width of the CHAR(32) guid columns.
const std::string kMedium = "0123456789abcdef0123456789abcdef";
const std::string kBook = "fedcba9876543210fedcba9876543210";

// The device root is declared first, so it exists before the probe that is built from it and is
// destroyed after it. The tables are there once SetUp has asked the wrapper for its database; a
// failure there stops the test body from running.
class RuntimeQueries : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr); }

  cTempDeviceRoot m_root;
  cDbStorageRtm* m_db = cDbStorageRtm::getInstance();
  cDbProbe m_probe{m_root};
};

// A position that can't be found loads as fragment 1, offset 0. That covers an unknown guid, a
// guid that is only in the other table, and a table name that isn't accepted.
TEST_F(RuntimeQueries, PlayPositions) {
  m_probe.run("INSERT INTO books VALUES ('zero', 0, 777)");
  struct Case {
    const char* guid;
    const char* table;
    unsigned fragment;
    unsigned offset;
  };
  // The row 'zero' holds fragment 0 and offset 777 in books. It loads as 1 and 777: fragment 0 is
  // raised to 1 while the offset is kept.
  const Case cases[] = {
      {"unknown", "books", 1, 0},
      {"zero", "books", 1, 777},
      {"zero", "daisy_books", 1, 0},
      {"zero", "books; DROP TABLE books", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.guid) + " in " + c.table);
    // 99 is in none of the cases, so a call that left its outputs alone would show.
    unsigned fragment = 99;
    unsigned offset = 99;
    m_db->loadPlaypos(c.guid, c.table, fragment, offset);
    EXPECT_EQ(fragment, c.fragment);
    EXPECT_EQ(offset, c.offset);
  }

  // The save names books, yet the position is read back through daisy_books and books gets no row.
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so the offset has to stay
  // unsigned on the way in and out. The quote in the guid must not end the SQL literal.
  m_db->savePlaypos("d'1", "books", 5, 4000000000u);
  unsigned fragment = 0;
  unsigned offset = 0;
  m_db->loadPlaypos("d'1", "daisy_books", fragment, offset);
  EXPECT_EQ(fragment, 5u);
  EXPECT_EQ(offset, 4000000000u);
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM books WHERE guid = 'd''1'"), 0);
}

TEST_F(RuntimeQueries, RemovingABookDeletesOnlyItsRowInTheNamedTable) {
  // A doubled quote in SQL stands for one, so this is the same guid as "g'1" in the call below. It
  // is put in both tables to show that only the named one loses it.
  m_probe.run("INSERT INTO books VALUES ('g''1', 2, 10)");
  m_probe.run("INSERT INTO daisy_books VALUES ('g''1', 3, 20)");
  m_probe.run("INSERT INTO daisy_books VALUES ('other', 4, 30)");

  m_db->removeBook("g'1", "daisy_books");
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM daisy_books WHERE guid = 'g''1'"), 0);
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM daisy_books"), 1);
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM books"), 1);

  // A table name is part of the statement: anything but the two position tables is refused.
  m_db->removeBook("other", "daisy_books]; DELETE FROM [books");
  // Both counts stay at 1: the refusal drops the whole call, so even the row 'other' in
  // daisy_books is kept, not just the table named in the appended statement.
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM daisy_books"), 1);
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM books"), 1);
}

TEST_F(RuntimeQueries, SecondSaveOfALastPositionKeepsTheBooksBookmarks) {
  m_probe.run("PRAGMA foreign_keys = ON");
  // SQLite keeps this setting per connection, so the probe and the wrapper each need it. With it
  // off on the wrapper's connection, no delete would cascade and the bookmark would survive
  // whatever kind of write was used.
  ASSERT_TRUE(cCompexDbWrapper::getInstance()->execute("PRAGMA foreign_keys = ON", "test"));
  ASSERT_TRUE(m_db->writeLastBookForCard(kMedium, "books", "last_played_book", kBook, 2, 100));
  // The bookmark refers to the book's row in books, so it can go in only after the first save has
  // created that row.
  m_probe.run("INSERT INTO book_bookmarks VALUES (1, '" + kBook + "', 2, 50)");
  ASSERT_TRUE(m_db->writeLastBookForCard(kMedium, "books", "last_played_book", kBook, 3, 900));

  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM book_bookmarks"), 1);
  std::string book;
  unsigned fragment = 0;
  unsigned offset = 0;
  ASSERT_TRUE(m_db->readLastBookForCard(kMedium, "books", "last_played_book", book, fragment,
                                        offset));
  EXPECT_EQ(book, kBook);
  EXPECT_EQ(fragment, 3u);
  EXPECT_EQ(offset, 900u);

  // The same holds for a DAISY book's last-played row.
  m_db->savePlaypos(kBook, "daisy_books", 1, 10);
  ASSERT_TRUE(m_db->writeLastDaisyForCard(kMedium, kBook, "/External Card/book"));
  // A second position for the same book has to change its daisy_books row in place; the
  // last-played row must still be there afterwards.
  m_db->savePlaypos(kBook, "daisy_books", 2, 20);
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM last_played_daisy"), 1);

  // What a replacing write would have done on this connection.
  m_probe.run("INSERT OR REPLACE INTO books (guid, fragment, offset) VALUES ('" + kBook +
              "', 4, 0)");
  // SQLite settles the conflict on the unique guid by deleting the old row before it inserts the
  // new one, and ON DELETE CASCADE takes the bookmark along. This shows that the count of 1 after
  // the second save was not due to a missing cascade.
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM book_bookmarks"), 0);
}

TEST_F(RuntimeQueries, LastBookNeedsItsPositionRow) {
  std::string book = "untouched";
  unsigned fragment = 7;
  unsigned offset = 8;
  EXPECT_FALSE(m_db->readLastBookForCard(kMedium, "books", "last_played_book", book, fragment,
                                         offset));
  ASSERT_TRUE(m_db->appendMedia(kMedium));
  // The medium now has a last book, but books has no row for 'nobook', so there is no position to
  // return and the read fails as it did with no entry at all.
  m_probe.run("INSERT INTO last_played_book (media_guid, book_guid) VALUES ('" + kMedium +
              "', 'nobook')");
  EXPECT_FALSE(m_db->readLastBookForCard(kMedium, "books", "last_played_book", book, fragment,
                                         offset));
  // Neither failed read touches its outputs, so a caller's preset values remain valid.
  EXPECT_EQ(book, "untouched");
  EXPECT_EQ(fragment, 7u);
  EXPECT_EQ(offset, 8u);
}

// Callers pass and receive cp1251 paths while the database holds UTF-8: the probe sees the UTF-8
// text, and the read gives back the cp1251 bytes that were written.
TEST_F(RuntimeQueries, LastDocumentReplacesTheMediumsRowAndConvertsPaths) {
  const std::string first = utf8_to_cp1251_str("/External Card/Книги/Том 1.txt");
  const std::string second = utf8_to_cp1251_str("/External Card/Книги/O'Hara.doc");
  ASSERT_TRUE(m_db->writeLastDocForCard(kMedium, "last_played_doc", "path", first, 10));
  const int firstId = m_probe.queryInt("SELECT id FROM last_played_doc");
  ASSERT_TRUE(m_db->writeLastDocForCard(kMedium, "last_played_doc", "path", second, 20));

  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM last_played_doc"), 1);
  // The medium keeps a single row, but its id changes with the second save, so an id must not be
  // remembered across saves.
  EXPECT_NE(m_probe.queryInt("SELECT id FROM last_played_doc"), firstId);
  EXPECT_EQ(m_probe.queryString("SELECT path FROM last_played_doc"),
            "/External Card/Книги/O'Hara.doc");
  // Nothing here registered the medium beforehand; writing its last document also entered it in
  // cards.
  EXPECT_EQ(m_probe.queryString("SELECT media_guid FROM cards"), kMedium);

  std::string path;
  unsigned offset = 0;
  ASSERT_TRUE(m_db->readLastDocForCard(kMedium, "last_played_doc", "path", path, offset));
  EXPECT_EQ(path, second);
  EXPECT_EQ(offset, 20u);
  EXPECT_FALSE(m_db->readLastDocForCard(kMedium, "last_played_mp3", "path", path, offset));
  EXPECT_FALSE(m_db->writeLastDocForCard(kMedium, "cards", "path", first, 0));
  // The column media_guid does exist in this table, so the failure comes from refusing the name as
  // a path column.
  EXPECT_FALSE(m_db->readLastDocForCard(kMedium, "last_played_doc", "media_guid", path, offset));

  ASSERT_TRUE(m_db->writeLastDaisyForCard(kMedium, kBook, first));
  ASSERT_TRUE(m_db->readLastDaisyForCard(kMedium, path));
  EXPECT_EQ(path, first);
}

TEST_F(RuntimeQueries, BookmarkListAppendsInAscendingOrder) {
  m_probe.run("INSERT INTO books VALUES ('" + kBook + "', 1, 0), ('other', 1, 0)");
  // Values are id, guid, fragment, offset. By offset the book's ids would come out as 5000000000,
  // 10, 30; the expected 10, 30, 5000000000 shows that the id decides the order. The last one
  // needs more than 32 bits, and 20 belongs to another book.
  m_probe.run("INSERT INTO book_bookmarks VALUES (30, '" + kBook + "', 1, 3), (5000000000, '" +
              kBook + "', 1, 1), (20, 'other', 1, 2), (10, '" + kBook + "', 1, 2)");
  // The -1 has to stay in front: the list is appended to, not cleared.
  std::list<int64_t> ids = {-1};
  ASSERT_TRUE(m_db->getBookmarkList(ids, kBook));
  EXPECT_THAT(ids, ElementsAre(-1, 10, 30, 5000000000LL));
}

TEST_F(RuntimeQueries, DocumentParameters) {
  int encoding = -1;
  unsigned size = 0;
  EXPECT_FALSE(m_db->loadDocParams("doc", encoding, size));
  ASSERT_TRUE(m_db->saveDocParams("doc", 6, 123));
  // Saving the same guid again overwrites its values, so the load returns 134 and 456, not 6 and
  // 123.
  ASSERT_TRUE(m_db->saveDocParams("doc", 134, 456));
  ASSERT_TRUE(m_db->loadDocParams("doc", encoding, size));
  EXPECT_EQ(encoding, 134);
  EXPECT_EQ(size, 456u);
  ASSERT_TRUE(m_db->removeDocParams("doc"));
  EXPECT_FALSE(m_db->loadDocParams("doc", encoding, size));
}

TEST_F(RuntimeQueries, FmStationPositions) {
  // Unlike the bookmark list, this vector is emptied first: the stale entry goes even when the
  // table has no rows.
  std::vector<FmStationEntry> stations = {{9, 9}};
  EXPECT_EQ(m_db->getFmStationsList(stations, false), 0);
  EXPECT_TRUE(stations.empty());
  EXPECT_EQ(m_db->getFmStationPosition(1017, false), 0);

  // Frequency 1017 is stored under numbers 3 and 2, with 3 inserted first. The position returned
  // is 2, the lower number and not the earlier row. Position 0 means the frequency is not in the
  // chosen list.
  m_probe.run("INSERT INTO found_stations VALUES (3, 1017), (1, 885), (2, 1017)");
  m_probe.run("INSERT INTO fav_stations VALUES (1, 1050)");
  struct Case {
    int freq;
    bool favourites;
    int position;
  };
  const Case cases[] = {{1017, false, 2}, {885, false, 1}, {999, false, 0}, {1050, true, 1},
                        {1017, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freq);
    EXPECT_EQ(m_db->getFmStationPosition(c.freq, c.favourites), c.position);
  }
  // The stations come back by number, not in the inserted order 3, 1, 2, so the last entry is
  // number 3 with 1017.
  EXPECT_EQ(m_db->getFmStationsList(stations, false), 3);
  EXPECT_EQ(stations[0].number, 1);
  EXPECT_EQ(stations[2].freq, 1017);
}

TEST_F(RuntimeQueries, Libraries) {
  m_db->addPresetLibraryIfNotExists(PRESET_LIBRARY_NAME, PRESET_LIBRARY_ADDRESS);
  // Setting the list replaces all of it: the preset added just before is gone, which leaves 2
  // records. The second service type, "x", is not a number and reads back as "0".
  ASSERT_TRUE(m_db->setLibraryList({{"http://a", "1", "2", "A", "ua", "pa"},
                                    {"http://b", "x", "0", "B'", "ub", "p'b"}}));
  std::vector<InetLibraryRecord> libraries;
  ASSERT_EQ(m_db->getLibraryList(libraries), 2);
  EXPECT_EQ(libraries[0].service_type, "1");
  EXPECT_EQ(libraries[1].service_type, "0");
  EXPECT_EQ(libraries[1].server_name, "B'");

  std::string user;
  std::string password;
  ASSERT_TRUE(m_db->getDaisyOnlineCredentials("HTTP://B/", user, password));
  EXPECT_EQ(user, "ub");
  EXPECT_EQ(password, "p'b");
  EXPECT_FALSE(m_db->getDaisyOnlineCredentials("http://c", user, password));

  // The same loose match applies when a preset is added: the address counts as present, and the
  // existing name "A" and user "ua" are kept.
  m_db->addPresetLibraryIfNotExists("Other name", "HTTP://A/");
  EXPECT_EQ(m_probe.queryString("SELECT server_name || user_name FROM inet_libraries "
                                "WHERE server_address = 'http://a'"),
            "Aua");
  // The replaced list no longer held the preset, so this call inserts it again.
  m_db->addPresetLibraryIfNotExists(PRESET_LIBRARY_NAME, PRESET_LIBRARY_ADDRESS);
  EXPECT_EQ(m_probe.queryString("SELECT server_name FROM inet_libraries WHERE "
                                "server_address = 'http://daisy.quorvane.kz:83'"),
            "Казахская онлайн библиотека");

  ASSERT_TRUE(m_db->setLibraryList({}));
  EXPECT_EQ(m_db->getLibraryList(libraries), 0);
}

TEST_F(RuntimeQueries, FailedWritesSpeakFailedReadsOnlyLog) {
  cSoundHookRecorder speech;
  cLogCapture log;
  // The probe drops the tables behind the storage class's back, so its next statements on them
  // fail in SQLite itself.
  m_probe.run("DROP TABLE docparams");
  m_probe.run("DROP TABLE fav_stations");
  int encoding = 0;
  unsigned size = 0;
  EXPECT_FALSE(m_db->loadDocParams("doc", encoding, size));
  // -1 reports a failed query, as opposed to 0 for a frequency that isn't listed. A failed
  // loadDocParams returns the same false as a missing row; the log is what tells the two apart.
  EXPECT_EQ(m_db->getFmStationPosition(1000, true), -1);
  EXPECT_TRUE(speech.events().empty());
  const std::string errorLog = m_root.readFile("/Internal Card/RUNTIME/LOGS/ERROR.LOG");
  EXPECT_THAT(errorLog, ::testing::HasSubstr("cDbStorageRtm::loadDocParams"));
  EXPECT_THAT(errorLog, ::testing::HasSubstr("error: no such table: docparams"));

  EXPECT_FALSE(m_db->saveDocParams("doc", 1, 1));
  // The recorder also covers the two failed reads, so exactly one event means that only the write
  // spoke.
  EXPECT_THAT(speech.events(), ElementsAre("say MSGID_DB_ERROR"));
  EXPECT_TRUE(log.contains("cDbStorageRtm::saveDocParams exception: file: "));
}

}  // namespace
