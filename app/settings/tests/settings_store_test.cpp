/*
 * Checks the settings cache that stands before the [settings] table: which values are dirty, what
 * a flush writes, how an edit overlay hides the cache, and what remains after a failure. A value
 * set without a flush lives in the cache, or in the overlay when the editing thread sets it. The
 * tests tell cache from table by reading or changing rows with direct SQL on the same connection,
 * and by opening a second store, whose cache is empty. An edit is begun, then committed or
 * cancelled, by one and the same thread.
 */
#include "app/settings/cSettingsBase.h"

#include "app/settings/tests/settings_fixture.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using StoreTest = SettingsFixture;

// What another thread reads, so that the edit overlay is checked across threads.
std::string readOnOtherThread(cSettingsBase& store, const std::string& key)
{
  // launch::async forces a thread of its own; get() waits for it, so the references captured by
  // the lambda stay valid.
  return std::async(std::launch::async, [&] { return store.getValue(key, "<default>"); }).get();
}

TEST_F(StoreTest, DefaultsAreTheCallersAndNeverStored)
{
  cSettingsBase store(m_wrapper);
  EXPECT_EQ(store.getInt("sleep_after", 900), 900);
  // The second default comes back as given, so the first was not put into the cache.
  EXPECT_EQ(store.getInt("sleep_after", 60), 60);
  EXPECT_EQ(store.getValue("narrator", "x"), "x");
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [settings] WHERE [param]<>'storage_ver'"), 0);

  store.setInt("sleep_after", 300, true);
  EXPECT_EQ(store.getInt("sleep_after", 900), 300);
  EXPECT_EQ(store.getInt("sleep_after", 60), 300);
  EXPECT_EQ(storedSetting("sleep_after"), "300");
}

TEST_F(StoreTest, FlushWritesOnlyWhatChanged)
{
  cSettingsBase store(m_wrapper);
  store.setInt("rate_aloud", 7, false);
  store.setInt("rate_synth", 5, false);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(storedSetting("rate_aloud"), "7");

  // Rows changed behind the store show whether a flush rewrote them.
  sql("UPDATE [settings] SET [val]='behind' WHERE [param] IN ('rate_aloud','rate_synth')");
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(storedSetting("rate_aloud"), "behind");

  store.setInt("rate_aloud", 7, false);  // equal to the cached value: stays clean
  store.setInt("rate_synth", 9, false);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(storedSetting("rate_aloud"), "behind");
  EXPECT_EQ(storedSetting("rate_synth"), "9");
}

TEST_F(StoreTest, AValueLoadedFromTheTableIsWrittenBackUnchanged)
{
  sql("INSERT INTO [settings] ([param],[val]) VALUES ('kb_clicks','0')");
  cSettingsBase store(m_wrapper);
  // Loading a value leaves it marked for writing, which the flush below shows by putting "0" back
  // over "changed". A value already flushed is not rewritten until it changes.
  EXPECT_EQ(store.getInt("kb_clicks", 1), 0);
  sql("UPDATE [settings] SET [val]='changed' WHERE [param]='kb_clicks'");
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(storedSetting("kb_clicks"), "0");
}

TEST_F(StoreTest, ValuesAndKeysWithApostrophesRoundTrip)
{
  // The quote and the SQL after it must arrive as plain data, which holds only while values are
  // bound and not pasted into the statement.
  const std::string value = "/External Card/Don't stop'); DROP TABLE settings; --";
  {
    cSettingsBase store(m_wrapper);
    store.setString("last_file", value);
    store.setString("it's", "o'clock");
    ASSERT_TRUE(store.flush());
  }
  EXPECT_EQ(storedSetting("last_file"), value);
  cSettingsBase fresh(m_wrapper);
  EXPECT_EQ(fresh.getValue("last_file", ""), value);
  EXPECT_EQ(fresh.getValue("it's", ""), "o'clock");
  std::string direct;
  EXPECT_TRUE(fresh.readParam("it's", direct));
  EXPECT_EQ(direct, "o'clock");
  EXPECT_FALSE(fresh.readParam("never_written", direct));
}

TEST_F(StoreTest, GetIntReadsTheLeadingNumber)
{
  struct Case {
    const char* stored;
    int expected;
  };
  // Leading digits count and the rest is ignored. Text that does not start with a number, is empty
  // or is too large for an int, such as 99999999999, falls back to the default 77.
  const Case cases[] = {{"12ab", 12}, {"-4", -4}, {" 15", 15}, {"x12", 77}, {"", 77}, {"99999999999", 77}};
  int row = 0;
  for (const Case& c : cases) {
    // A new key and a new store for each case keep an earlier cached value from answering.
    const std::string key = "k" + std::to_string(row++);
    sql("INSERT INTO [settings] ([param],[val]) VALUES (?,?)", {key, std::string(c.stored)});
    cSettingsBase store(m_wrapper);
    EXPECT_EQ(store.getInt(key.c_str(), 77), c.expected) << "stored '" << c.stored << "'";
  }
}

TEST_F(StoreTest, EditOverlayIsSeenByOtherThreadsAndCancelRestores)
{
  cSettingsBase store(m_wrapper);
  store.setInt("rate_aloud", 7, true);
  ASSERT_TRUE(store.beginParameterEdit());
  store.setInt("rate_aloud", 9, false);
  EXPECT_EQ(readOnOtherThread(store, "rate_aloud"), "9");

  // A write from another thread during the edit goes to the cache, shadowed by the overlay.
  std::async(std::launch::async, [&] { store.setInt("rate_aloud", 3, false); }).get();
  EXPECT_EQ(store.getInt("rate_aloud", 0), 9);

  store.cancelParameterEdit();
  // With the overlay dropped the cache shows again, and it holds the other thread's 3, not the 7
  // from before the edit. The table still has 7 because none of the later writes was flushed.
  EXPECT_EQ(readOnOtherThread(store, "rate_aloud"), "3");
  EXPECT_EQ(storedSetting("rate_aloud"), "7");
}

TEST_F(StoreTest, EditBelongsToOneThreadAndDoesNotNest)
{
  cSettingsBase store(m_wrapper);
  ASSERT_TRUE(store.beginParameterEdit());
  store.setInt("play_mode", 4, false);
  EXPECT_FALSE(store.beginParameterEdit());
  EXPECT_TRUE(m_log.contains("cSettingsBase::beginParameterEdit: parameter edit already active, owner="));

  // Both start as true, so the test also fails if the calls on the other thread never set them.
  bool otherBegin = true;
  bool otherCommit = true;
  std::async(std::launch::async, [&] {
    otherBegin = store.beginParameterEdit();
    otherCommit = store.commitParameterEdit();
    store.cancelParameterEdit();
  }).get();
  EXPECT_FALSE(otherBegin);
  EXPECT_FALSE(otherCommit);
  EXPECT_TRUE(m_log.contains("cSettingsBase::commitParameterEdit: parameter edit owner mismatch, owner="));
  EXPECT_TRUE(m_log.contains("cSettingsBase::cancelParameterEdit: parameter edit owner mismatch, owner="));
  EXPECT_EQ(readOnOtherThread(store, "play_mode"), "4");  // the foreign cancel changed nothing

  EXPECT_TRUE(store.commitParameterEdit());
  EXPECT_EQ(storedSetting("play_mode"), "4");
  EXPECT_TRUE(store.beginParameterEdit());  // the edit ended
  store.cancelParameterEdit();
}

TEST_F(StoreTest, CommitMarksEveryEditedValueDirtyAndFlushes)
{
  cSettingsBase store(m_wrapper);
  store.setInt("kb_clicks", 1, true);
  // Marks the row, so that the commit's write can be seen although the value is the same.
  sql("UPDATE [settings] SET [val]='behind' WHERE [param]='kb_clicks'");
  ASSERT_TRUE(store.beginParameterEdit());
  store.setInt("kb_clicks", 1, false);  // unchanged value: still written by the commit
  store.setInt("eq_preset", 3, false);
  EXPECT_EQ(storedSetting("eq_preset"), "<none>");
  EXPECT_TRUE(store.commitParameterEdit());
  EXPECT_EQ(storedSetting("kb_clicks"), "1");
  EXPECT_EQ(storedSetting("eq_preset"), "3");
}

TEST_F(StoreTest, AFailedRowStaysDirtyAndIsSpokenAfterTheLockIsReleased)
{
  cSettingsBase store(m_wrapper);
  refuseWritesOf("eq_preset");

  // The speech channel reads settings on its own thread while it speaks the error.
  // The reader is joined only after the commit, so a lock held while speaking fails the test
  // instead of hanging it.
  bool otherThreadRead = false;
  std::promise<void> readDone;
  std::thread reader;
  SoundHooks hooks;
  hooks.sayMessage = [&](const char* msgid, bool) {
    // Only the first error message starts a reader. Assigning to a thread that is still joinable
    // would end the process, and the promise can be set only once.
    if (std::string(msgid) != "MSGID_DB_ERROR" || reader.joinable()) return;
    reader = std::thread([&] {
      store.getValue("eq_preset", "");
      readDone.set_value();
    });
    // Holds up the speaking call until the reader is through. If the store still held its lock
    // here, the wait would run out after ten seconds and give false.
    otherThreadRead = readDone.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  };
  const SoundHooks previous = sound_hooks_install(hooks);

  ASSERT_TRUE(store.beginParameterEdit());
  store.setInt("eq_preset", 5, false);
  store.setInt("rate_books", 6, false);
  EXPECT_FALSE(store.commitParameterEdit());
  // Put back before the checks below, because the hook refers to locals of this test and a failed
  // ASSERT returns at once.
  sound_hooks_install(previous);
  // Without a spoken error no thread was started, and join() would throw.
  ASSERT_TRUE(reader.joinable());
  reader.join();

  EXPECT_TRUE(otherThreadRead);
  EXPECT_TRUE(m_log.contains("cSettingsBase::flush exception: "));
  EXPECT_TRUE(m_log.contains("SDLOG_ASSERT failed at cSettings("));
  EXPECT_EQ(storedSetting("rate_books"), "6");  // the pass went on after the failure
  EXPECT_EQ(readOnOtherThread(store, "eq_preset"), "5");  // merged although not written

  acceptWritesOf("eq_preset");
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(storedSetting("eq_preset"), "5");
}

// A database that may not grow, as on a full card (SQLite answers SQLITE_FULL): the flush fails,
// says so in the words for a full card and not as a database error, and a second failure at
// once (as a second write of the same key press) is not said again; the rows stay dirty.
TEST_F(StoreTest, AFlushOnAFullCardSaysTheCardIsFullOnce)
{
  cSettingsBase store(m_wrapper);
  // With the file capped at its present page count, the 64 KB value finds no room to grow into.
  const std::string pages = sqlText("PRAGMA page_count");
  sql("PRAGMA max_page_count = " + pages);
  const std::string big(64 * 1024, 'v');
  store.setString("eq_preset", big);
  EXPECT_FALSE(store.flush());
  store.setString("rate_books", big);
  EXPECT_FALSE(store.flush());
  // The whole list is compared, which rules out MSGID_DB_ERROR as well as a second message.
  EXPECT_EQ(m_sounds.spoken(), std::vector<std::string>{"MSGID_LOW_CARD_SPACE"});
  EXPECT_EQ(storedSetting("eq_preset"), "<none>");

  // With the cap raised, the next flush writes the same dirty rows without any value being set
  // again.
  sql("PRAGMA max_page_count = 1073741823");
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(storedSetting("rate_books"), big);
}

TEST_F(StoreTest, AFailedCommitKeepsEveryRowDirty)
{
  // A deferred constraint that the first row breaks fails only the commit of the whole pass.
  sql("PRAGMA foreign_keys = ON");
  sql("CREATE TABLE [parent] ([id] INTEGER PRIMARY KEY)");
  sql("CREATE TABLE [child] ([pid] INTEGER REFERENCES [parent]([id]) DEFERRABLE INITIALLY DEFERRED)");
  // [parent] stays empty, so the child row 42 has nothing to refer to: the inserts go through and
  // COMMIT refuses them.
  sql("CREATE TRIGGER [orphan] AFTER INSERT ON [settings] WHEN NEW.[param]='eq_preset' "
      "BEGIN INSERT INTO [child] VALUES (42); END");
  cSettingsBase store(m_wrapper);
  store.setInt("eq_preset", 5, false);
  store.setInt("rate_books", 6, false);
  EXPECT_FALSE(store.flush());
  EXPECT_TRUE(m_sounds.saw("say MSGID_DB_ERROR"));
  EXPECT_EQ(storedSetting("eq_preset"), "<none>");
  // This row broke no rule, yet it is gone too, as the pass is one transaction. Both values must
  // therefore stay dirty, or the next flush would leave them out.
  EXPECT_EQ(storedSetting("rate_books"), "<none>");

  sql("DROP TRIGGER [orphan]");
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(storedSetting("eq_preset"), "5");
  EXPECT_EQ(storedSetting("rate_books"), "6");
}

TEST_F(StoreTest, FlushLogsChangesButNeverSecretValues)
{
  cSettingsBase store(m_wrapper);
  store.setInt("rate_mp3", 4, true);
  store.setInt("rate_mp3", 6, false);
  store.setString("proxy_password", "hunter2");
  // The name contains "pass" but neither ends in "_pass" nor holds a full secret word, so its
  // value is logged as it is.
  store.setString("book_pass_by", "2");
  ASSERT_TRUE(store.flush());
  EXPECT_TRUE(m_log.contains("cSettingsBase::flush: update setting rate_mp3: 4->6"));
  EXPECT_TRUE(m_log.contains("cSettingsBase::flush: save new setting proxy_password: *** (7 bytes)"));
  EXPECT_TRUE(m_log.contains("cSettingsBase::flush: save new setting book_pass_by: 2"));
  EXPECT_FALSE(m_log.contains("hunter2"));
  EXPECT_EQ(storedSetting("proxy_password"), "hunter2");
}

TEST_F(StoreTest, NamesInTheMaximumQueryAreIdentifiersOnly)
{
  sql("INSERT INTO [found_stations] ([number],[freq]) VALUES (3,8800),(5,10100)");
  // Inside double quotes SQLite reads a doubled quote as one, so this table is named odd]"t and
  // its column n]"um. Both brackets and quotes must survive in the maximum query.
  sql("CREATE TABLE \"odd]\"\"t\" (\"n]\"\"um\" INTEGER)");
  sql("INSERT INTO \"odd]\"\"t\" VALUES (7),(2)");
  cSettingsBase store(m_wrapper);
  EXPECT_EQ(store.getMax32("number", "found_stations"), 5);
  EXPECT_EQ(store.getMax32("n]\"um", "odd]\"t"), 7);

  struct sHostile {
    const char* column;
    const char* table;
  };
  // Each text would end the quoting of a name and go on as SQL. Taken as one name it matches
  // nothing, and the answer is 0; pasted between brackets, the third would give 5 + 1000 + 5 =
  // 1010.
  const sHostile hostile[] = {
      {"number", "found_stations] WHERE 0 UNION SELECT 99 --"},
      {"number", "found_stations\" WHERE 0 UNION SELECT 99 --"},
      {"number]) + 1000 + MAX([number", "found_stations"},
      {"number\") + 1000 + MAX(\"number", "found_stations"},
  };
  for (const sHostile& h : hostile) {
    EXPECT_EQ(store.getMax32(h.column, h.table), 0) << h.column << " / " << h.table;
  }
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [found_stations]"), 2);
}

TEST_F(StoreTest, WithoutAConnectionReadsGiveDefaultsAndWritesStayDirty)
{
  cCompexDbWrapper closed;  // never opened: every statement fails
  cSettingsBase store(&closed);
  EXPECT_EQ(store.getInt("sleep_after", 900), 900);
  store.setInt("sleep_after", 60, false);
  EXPECT_FALSE(store.flush());
  EXPECT_TRUE(m_sounds.saw("say MSGID_DB_ERROR"));
  // The cache still serves the new value although it never reached a table.
  EXPECT_EQ(store.getInt("sleep_after", 900), 60);
  EXPECT_EQ(store.getMax32("number", "found_stations"), 0);
}

}  // namespace
