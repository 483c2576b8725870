// What the internet-book storage tests share: a fresh device root whose message database says
// the storage's prompts (heard back from the transcript), the program's books2.db with direct
// SQL on its connection to look behind the storage, the database-error requests recorded from
// the sound hooks, the program log captured, and a helper that stores a book.
#pragma once

#include "sound/messages/tests/spoken_fixture.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/inetbooks/inetbook_hooks.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_params.h"
#include "storage/kvradb/tests/db_test_sql.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace inetbooks_test {

// A playlist of two fragments with sizes and a GUID line naming kGuid.
inline const std::string kGuid = "0123456789ABCDEF0123456789abcdef";
inline const std::string kPlaylist =
    "#GUID={01234567-89AB-CDEF-0123-456789abcdef}\n"
    "http://books.example/a/1.mp3#size=1000\n"
    "http://books.example/a/2.mp3#size=2000\n";

class cInetBooksTest : public spoken_test::cSpokenTest {
protected:
  cInetBooksTest() : m_previousHooks(inetbook_hooks().install({}))
  {
    known({"APPENDED", "ALREAD_EXIST", "DB_ERROR"});
    m_wrapper = cCompexDbWrapper::getInstance();
    EXPECT_NE(m_wrapper->getDatabase(), nullptr) << "books2.db did not open";
    m_storage = dbInternetBookStorage::getInstance();
  }
  ~cInetBooksTest() override
  {
    // The next test's books2.db is on its own device root.
    m_wrapper->release();
    inetbook_hooks().install(std::move(m_previousHooks));
  }

  // A record of library "lib" whose guid, content id and playlist are given.
  static InetBookRecord record(const std::string& guid, const std::string& contentId,
                               const std::string& content = kPlaylist)
  {
    InetBookRecord book;
    book.libref = "lib";
    book.contentId = contentId;
    book.guid = guid;
    book.author = "Автор";
    book.name = "Книга " + contentId;
    book.content = content;
    book.size = 77;
    return book;
  }

  // A 32-digit guid ending in the number.
  static std::string guidOf(int number)
  {
    const std::string digits = std::to_string(number);
    return std::string(32 - digits.size(), 'A') + digits;
  }

  // Stores a library book quietly on the shelf; its id.
  uint32_t appendOnShelf(int number, int bookType = eInetBookLibrary,
                         int status = eShelveOnShelf)
  {
    EXPECT_EQ(m_storage->iBook_Append(record(guidOf(number), "c" + std::to_string(number)),
                                      bookType, status, true),
              1);
    return static_cast<uint32_t>(m_storage->iBook_GetDatabaseId(guidOf(number)));
  }

  // Runs a statement on the storage's connection, values bound to its "?" parameters.
  void sql(const std::string& text, const DbParams& params = {}) { db_test::exec(m_wrapper->getDatabase(), text, params); }

  // Column 0 of the first row as text (NULL as ""); "<none>" without a row.
  std::string sqlText(const std::string& text, const DbParams& params = {})
  {
    return db_test::text(m_wrapper->getDatabase(), text, params);
  }

  int64_t sqlInt(const std::string& text, const DbParams& params = {})
  {
    return db_test::number(m_wrapper->getDatabase(), text, params);
  }

  int64_t rowCount() { return sqlInt("SELECT COUNT(*) FROM [inet_fav_books]"); }

  // The shelve status, offline request and offline flag of a book as "s/m/o".
  std::string stateOf(uint32_t id)
  {
    return sqlText("SELECT [shelve_status] || '/' || [marked_offline] || '/' || [is_offline] "
                   "FROM [inet_fav_books] WHERE [id]=?",
                   {id});
  }

  std::string errorLog() { return m_root.readFile("/Internal Card/RUNTIME/LOGS/ERROR.LOG"); }

  cSoundHookRecorder m_sounds;
  cLogCapture m_log;
  InetBookHooks m_previousHooks;
  cCompexDbWrapper* m_wrapper = nullptr;
  dbInternetBookStorage* m_storage = nullptr;
};

}  // namespace inetbooks_test
