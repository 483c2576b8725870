// The text-document mode's context menu: its items in order, the choice of encoding and the
// conversion it brings about, the deletion of bookmarks, of the document and of a folder's
// documents, and the jump to a page.
#include "books/docdb/tests/docdb_reader_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "books/base/book_clock.h"
#include "books/bookmarks/cBkmMp3Doc.h"
#include "storage/kvradb/cDbStorage.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <iterator>
#include <string>
#include <vector>

using namespace docdb_test;
using spoken_test::Ids;

namespace {

// Two paragraphs split by a blank line, three sentences in all: enough for two steps by sentence
// from the start, yet too short for a second page. Tests that need a document of other content
// append a few words, because a document's identity, and with it the name of its converted
// database, comes from its content.
const std::string kText = "Первое предложение о море. Второе предложение о кораблях.\r\n\r\nТретье.";

constexpr uint16_t kPlay = KBD_BIT_PLAY;
constexpr uint16_t kStop = KBD_BIT_STOP;
constexpr uint16_t kUp = KBD_BIT_JOYSTICK_UP;
constexpr uint16_t kLeft = KBD_BIT_JOYSTICK_LEFT;
constexpr uint16_t kRight = KBD_BIT_JOYSTICK_RIGHT;

// The order matters beyond the first test: other tests reach an item by counting JoystickUp
// presses from the first one. ENCODING_SEL is one press away, DELETE_FILE three.
const std::vector<std::string> kPlainItems = {"DEL_ALL_BKMRKS", "ENCODING_SEL", "EQ_SETTINGS", "DELETE_FILE",
                                              "DELETE_ALL_REC", "JMP_PAGE_NUM", "JMP_BKM_NUM"};
// With a recent bookmark DELETE_BOOKMARK comes first and EQ_SETTINGS is not offered, so this list
// too has seven items, but ENCODING_SEL is now two presses from the start instead of one.
const std::vector<std::string> kRecentItems = {"DELETE_BOOKMARK", "DEL_ALL_BKMRKS", "ENCODING_SEL", "DELETE_FILE",
                                               "DELETE_ALL_REC",  "JMP_PAGE_NUM",   "JMP_BKM_NUM"};

// Drives the menu from two threads. The menu or one of its actions blocks for keys on a thread
// started by std::async, while the test thread waits for a prompt in the transcript and then
// presses the scripted key that answers it. Waiting for the prompt first is what keeps the two in
// step: a key sent too early could be taken by the question before. State left behind is then
// checked through the location stack, the disk, the stored parameters and a bookmark store of the
// test's own.
class cDocMenuTest : public cDocReaderTest {
protected:
  cDocMenuTest() : m_transcriptReader(m_transcript)
  {
    known({"DEL_ALL_BKMRKS", "ENCODING_SEL", "EQ_SETTINGS", "DELETE_FILE", "DELETE_ALL_REC", "JMP_PAGE_NUM",
           "JMP_BKM_NUM", "DELETE_BOOKMARK", "CONTEXT_MENU", "EXIT_MENU", "PARAM_CHANGE", "DONE", "WILLBE",
           "CONFIRM_PLEASE", "CANCELLED_1", "ERROR", "BOOKMARK_NOT_SET", "BOOKMARK_SET", "ENC_WAIT",
           "SUCCESSFULLY", "ENC_CP1251", "ENC_KIO8R", "ENC_MAC", "ENC_ISO", "CP866", "UTF8", "UTF16BE", "UTF16LE",
           "EMPTY_INPUT", "NOT_FOUND_FEMALE", "PAGE_NOT_FOUND", "PAGES_TOTAL", "DIGITS"});
    m_keys.ticks(1);
  }
  // A future from std::async blocks in its destructor until its thread ends, so a menu still
  // waiting for a key would hang the test run. After finished() has fetched the result the future
  // is no longer valid and the loop is skipped.
  ~cDocMenuTest() override
  {
    // A test that failed half way leaves the menu open: Stop closes it, level by level.
    for (int presses = 0; m_menu.valid() && presses < 10; ++presses) {
      // The pause gives the menu time to act on the last Stop before another is sent; ten presses
      // bound the wait to about two seconds.
      if (m_menu.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready) break;
      answer(kStop);
    }
  }

  // Sends the key without looking whether the previous one was taken. That suits the clean-up
  // loops, which must go on pressing even when the other thread is stuck; ordinary steps go
  // through key().
  void answer(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
  }

  // Presses and releases a key once the previous one has been taken.
  void key(uint16_t word)
  {
    // A failed ASSERT leaves just this helper, not the test: the key is then not pressed, and the
    // test goes on to its next check.
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    answer(word);
  }

  // Waits for the message and, if it does not come, records the failure itself together with the
  // whole transcript. A caller may therefore simply stop on false, as runAction does, without
  // losing the reason. The space after the id ends the word, so that ENC does not pass for
  // ENC_WAIT.
  bool heardItem(const std::string& id)
  {
    if (m_transcriptReader.waitForLine("MSGID_" + id + " ")) return true;
    std::string said;
    for (const std::string& line : m_transcriptReader.allLines()) said += line + "\n";
    ADD_FAILURE() << "MSGID_" << id << " not heard in:\n" << said;
    return false;
  }

  // Whether the message was heard at any time since the test began.
  bool heardEver(const std::string& id) const
  {
    // rfind with position 0 can match at the start of the line alone, which makes it a test for a
    // prefix. Nothing is waited for here, so a check that something was not said has to come after
    // the menu or action has ended.
    for (const std::string& line : m_transcriptReader.allLines())
      if (line.rfind("MSGID_" + id + " ", 0) == 0) return true;
    return false;
  }

  // Runs the reader's menu as the run loop does, on a thread of its own so that keys can come.
  void openMenu(cBookDocDb& reader, bool recent = false)
  {
    // The reader is captured by reference and has to outlive the thread. Fetch the result with
    // finished() before opening another menu: assigning over a future whose thread still runs
    // would block until it ends.
    m_menu = std::async(std::launch::async, [&reader, recent] { return reader.bookMenu(recent); });
  }

  // The menu's result once it has ended: 1 true, 0 false, -1 still open after the bound.
  int finished()
  {
    // On a timeout the future stays valid, so the destructor can still close the menu with Stop.
    // get() uses the future up, which allows one successful call per openMenu().
    if (m_menu.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return -1;
    return m_menu.get() ? 1 : 0;
  }

  // Runs a menu action on a thread of its own; its result, or -1 when it did not return.
  template <typename Body>
  int runAction(Body body, const std::vector<std::pair<std::string, uint16_t>>& answers)
  {
    // Plays the answers in order, each after its prompt, then waits for the body to return. If a
    // prompt does not come, the remaining answers are dropped, since they would go to the wrong
    // question, and the Stop presses below bring the body to an end.
    auto running = std::async(std::launch::async, body);
    for (const auto& [prompt, word] : answers) {
      // An empty prompt answers as soon as the previous key has been taken.
      if (!prompt.empty() && !heardItem(prompt)) break;
      key(word);
    }
    // The first round sends nothing: a body that ends by itself within 20 seconds gets no extra
    // key. After that one Stop follows each unsuccessful wait, to close whatever question is still
    // open.
    for (int presses = 0; presses < 10; ++presses) {
      if (running.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return running.get();
      answer(kStop);
    }
    return -1;
  }

  // Opens the disk's first document and converts it.
  void openConverted(cBookDocDb& reader)
  {
    // prepareDocument fills in the identity and the encoding, which a plain open() leaves unset.
    // Reading past the success message here means that a later wait for SUCCESSFULLY has to find a
    // second conversion, not this one.
    open(reader);
    ASSERT_EQ(reader.prepareDocument(false), 1);
    ASSERT_FALSE(top().guid_.empty());
    m_transcriptReader.waitForLine("MSGID_SUCCESSFULLY ");
  }

  // The bookmark store of one document of the folder "books", seeing the folder's documents
  // as the reader's tree lists them (a size the store does not know drops the bookmarks).
  struct sBookmarks {
    sBookmarks(const std::vector<std::pair<std::string, uint64_t>>& folderFiles, const std::string& name)
    {
      position.hasFile = true;
      position.mediumRoot = kDisk;
      position.mediumId = kUsbId;
      position.relativePath = "books/" + name;
      // The index in the list serves as the entry's third value. A name that is not in the list
      // leaves position.file as it was built, so callers pass the name among folderFiles.
      for (size_t i = 0; i < folderFiles.size(); ++i) {
        position.folderFiles.push_back({folderFiles[i].first, folderFiles[i].second, i});
        if (folderFiles[i].first == name) position.file = position.folderFiles.back();
      }
    }
    // Members are initialised in the order of declaration and before the constructor's body runs:
    // store is handed position while that is still empty, and the body and addBookmark() fill it
    // in afterwards. Keep position declared ahead of store.
    cBkmPosition position;
    cBkmMp3Doc store{"doc", false, position};
  };

  // The documents' sizes as they were first seen, so that the store sees a deleted one as it was.
  std::vector<std::pair<std::string, uint64_t>> folderFiles(const std::vector<std::string>& names)
  {
    // The first size seen is kept for the rest of the test. A document must therefore pass through
    // here once while it exists, which addBookmark() sees to; otherwise operator[] enters a size
    // of 0 for it. With the old size kept, a count of 0 after a deletion means that the bookmarks
    // were removed and not merely dropped for a size that does not match.
    std::vector<std::pair<std::string, uint64_t>> files;
    for (const std::string& name : names) {
      const std::string host = m_root.hostPath("/USB Disk/books/" + name);
      if (!m_sizes.count(name) && std::filesystem::exists(host)) m_sizes[name] = std::filesystem::file_size(host);
      files.emplace_back(name, m_sizes[name]);
    }
    return files;
  }

  int bookmarksOf(const std::vector<std::string>& names, const std::string& name)
  {
    // A store is built anew for each count, so the answer comes from what was saved and not from
    // an object the reader or an earlier call holds.
    sBookmarks bookmarks(folderFiles(names), name);
    return bookmarks.store.count();
  }

  void addBookmark(const std::vector<std::string>& names, const std::string& name, uint32_t offset)
  {
    // The offset is set after the store has been built and before setAtPos(), which places the
    // bookmark at the current position.
    sBookmarks bookmarks(folderFiles(names), name);
    bookmarks.position.offset = offset;
    ASSERT_EQ(bookmarks.store.setAtPos(), 1) << name;
  }

  // The transcript lines from `first` on.
  bool heardSince(size_t first, const std::string& id) const
  {
    // `first` is a line count taken earlier with allLines().size(). Like heardEver() this does not
    // wait, so the action has to be over.
    const std::vector<std::string> lines = m_transcriptReader.allLines();
    for (size_t i = first; i < lines.size(); ++i)
      if (lines[i].rfind("MSGID_" + id + " ", 0) == 0) return true;
    return false;
  }

  // The encoding and size are read and thrown away: what counts is whether parameters are stored
  // for this identity at all.
  static bool hasDocParams(const std::string& identity)
  {
    int encoding = 0;
    unsigned size = 0;
    return cDbStorageRtm::getInstance()->loadDocParams(identity, encoding, size);
  }

  // Uses the same function as prepareDocument, which gives the identity of a document the reader
  // has not opened.
  static std::string identityOf(const std::string& devicePath)
  {
    std::string identity;
    EXPECT_TRUE(cBookDocDb::documentIdentity(devicePath, identity)) << devicePath;
    return identity;
  }

  cScriptedKeys m_keys;
  cTranscriptReader m_transcriptReader;
  // The reader outlives a menu still open on its thread when a test stops half way.
  cBookDocDb m_reader;
  // Declared after m_reader and so destroyed before it: the future's destructor waits for the
  // menu's thread, which still uses the reader.
  std::future<bool> m_menu;
  std::map<std::string, uint64_t> m_sizes;
};

TEST_F(cDocMenuTest, TheMenuOffersItsItemsInOrderWithAndWithoutARecentBookmark)
{
  writeDocument("books/a.txt", kText);
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  // Counted after the first conversion, whose own ENC_WAIT would otherwise fail the check at the
  // end.
  const size_t before = m_transcriptReader.allLines().size();
  for (const bool recent : {false, true}) {
    const std::vector<std::string>& items = recent ? kRecentItems : kPlainItems;
    openMenu(reader, recent);
    ASSERT_TRUE(heardItem("CONTEXT_MENU"));
    for (const std::string& item : items) {
      ASSERT_TRUE(heardItem(item)) << recent;
      key(kUp);
    }
    // Seven presses from the first of seven items lead back to it.
    ASSERT_TRUE(heardItem(items.front())) << "the menu goes round after " << items.back();
    key(kStop);
    ASSERT_TRUE(heardItem("EXIT_MENU"));
    EXPECT_EQ(finished(), 0) << recent;
  }
  EXPECT_FALSE(heardSince(before, "ENC_WAIT")) << "a menu left by Stop without a change converts nothing";
}

// The text encodings run from 1 to 8: a step up from 8 gives 1, a step down from 1 gives 8, and a
// step of 0 just names the present one. The codes from 130 on stand for what prepareDocument
// stores for other formats, a format code plus a base; from these any step in the table leads to
// 1. The location's encoding is set directly, so no document is needed.
TEST_F(cDocMenuTest, TheEncodingStepsWrapWithinTheTextEncodings)
{
  const struct {
    int from;
    int step;
    int to;
    const char* said;
  } rows[] = {
      {1, +1, 2, "ENC_KIO8R"},  {7, +1, 8, "UTF16LE"},   {8, +1, 1, "ENC_CP1251"}, {1, -1, 8, "UTF16LE"},
      {3, -1, 2, "ENC_KIO8R"},  {5, 0, 5, "CP866"},      {6, 0, 6, "UTF8"},         {4, 0, 4, "ENC_ISO"},
      {3, 0, 3, "ENC_MAC"},     {7, 0, 7, "UTF16BE"},
      // A format code of another kind of document becomes the first text encoding.
      {130, 0, 1, "ENC_CP1251"}, {139, -1, 1, "ENC_CP1251"}, {133, +1, 1, "ENC_CP1251"},
  };
  cBookDocDb& reader = m_reader;
  for (const auto& row : rows) {
    top().encoding_ = row.from;
    newLines();
    EXPECT_EQ(reader.stepEncoding(row.step), 1);
    EXPECT_EQ(top().encoding_, row.to) << row.from << " " << row.step;
    EXPECT_EQ(spoken(), (Ids{row.said})) << row.from << " " << row.step;
  }
}

TEST_F(cDocMenuTest, AChangedEncodingOrLeavingByJoystickLeftConvertsTheDocumentAgain)
{
  writeDocument("books/a.txt", kText);
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  const std::string identity = top().guid_;
  // The detected encoding of the text, and the starting point for the single step up to 2 below.
  ASSERT_EQ(top().encoding_, 1);

  // Into the encoding, one step up, committed, then Stop leaves the menu.
  openMenu(reader);
  ASSERT_TRUE(heardItem("DEL_ALL_BKMRKS"));
  key(kUp);
  ASSERT_TRUE(heardItem("ENCODING_SEL"));
  key(kRight);
  ASSERT_TRUE(heardItem("PARAM_CHANGE"));
  ASSERT_TRUE(heardItem("ENC_CP1251")) << "the present encoding is named first";
  key(kUp);
  ASSERT_TRUE(heardItem("ENC_KIO8R"));
  key(kLeft);
  ASSERT_TRUE(heardItem("DONE"));
  key(kStop);
  EXPECT_EQ(finished(), 0);
  EXPECT_TRUE(heardItem("ENC_WAIT")) << "converted again at once";
  EXPECT_TRUE(heardItem("SUCCESSFULLY"));
  int encoding = 0;
  unsigned size = 0;
  // Checking the stored value matters because prepareDocument takes the encoding from the stored
  // parameters whenever there are any: a choice kept in the location alone would be overwritten at
  // the next reading.
  ASSERT_TRUE(cDbStorageRtm::getInstance()->loadDocParams(identity, encoding, size));
  EXPECT_EQ(encoding, 2);
  EXPECT_GT(size, 0u) << "the new conversion's size is stored";
  EXPECT_EQ(top().encoding_, 2);

  // Leaving by JoystickLeft without a change prepares the document anew as well.
  openMenu(reader);
  ASSERT_TRUE(heardItem("DEL_ALL_BKMRKS"));
  // The database is current and the encoding unchanged, so an ordinary preparation would return
  // without a word. Hearing ENC_WAIT again shows that this way out forces the conversion.
  key(kLeft);
  EXPECT_EQ(finished(), 1);
  EXPECT_TRUE(heardItem("ENC_WAIT"));
  EXPECT_TRUE(heardItem("SUCCESSFULLY"));
  ASSERT_TRUE(cDbStorageRtm::getInstance()->loadDocParams(identity, encoding, size));
  EXPECT_EQ(encoding, 2) << "the chosen encoding stays";
}

TEST_F(cDocMenuTest, ADocumentNotYetReadStartsTheEncodingAtTheOneItWouldBeReadWith)
{
  writeDocument("books/a.txt", kText);
  cBookDocDb& reader = m_reader;
  // Opened without preparing, since prepareDocument would already detect the encoding.
  open(reader);
  ASSERT_EQ(top().encoding_, 0) << "nothing known before the first reading";
  openMenu(reader);
  ASSERT_TRUE(heardItem("DEL_ALL_BKMRKS"));
  key(kUp);
  ASSERT_TRUE(heardItem("ENCODING_SEL"));
  key(kPlay);
  ASSERT_TRUE(heardItem("ENC_CP1251")) << "the detected encoding, not a wrap to UTF-16";
  key(kStop);
  EXPECT_EQ(finished(), 0);
  EXPECT_EQ(top().encoding_, 1);
  // finished() has returned by now, so the menu can add no more lines, and as nothing was
  // converted in this test the whole transcript may be searched.
  EXPECT_FALSE(heardEver("UTF16LE"));
  EXPECT_FALSE(heardEver("ENC_WAIT")) << "the encoding did not change";
}

TEST_F(cDocMenuTest, DeletingABookmarkAsksForItsNumberAndNeedsARecentOne)
{
  writeDocument("books/a.txt", kText);
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  const std::vector<std::string> files = {"a.txt"};
  // The bookmark window stays open while the clock stands.
  book_clock_set_for_test(book_clock_now_ms());
  // A guard object, so that the clock runs again even when an ASSERT leaves the test early; a
  // clock left standing would reach into the tests that follow.
  struct sClockRelease {
    ~sClockRelease() { book_clock_set_for_test(-1); }
  } release;

  newLines();
  // Called on the test's own thread: without a recent bookmark the action reports that and
  // returns, with no question to answer.
  EXPECT_EQ(reader.menuDeleteBookmark(), 1);
  EXPECT_EQ(spoken(), (Ids{"BOOKMARK_NOT_SET"}));

  ASSERT_EQ(reader.bkmInsert(), 1);
  ASSERT_EQ(bookmarksOf(files, "a.txt"), 1);
  // The order counts, as both passes use the same bookmark: Stop leaves the count at 1, then Play
  // brings it to 0. The action returns 1 both times, so the count and the message tell the
  // outcomes apart.
  for (const uint16_t word : {kStop, kPlay}) {
    const int result = runAction([&reader] { return reader.menuDeleteBookmark(); }, {{"CONFIRM_PLEASE", word}});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(bookmarksOf(files, "a.txt"), word == kStop ? 1 : 0) << word;
    EXPECT_TRUE(heardItem(word == kStop ? "CANCELLED_1" : "DONE")) << word;
  }
  newLines();
  EXPECT_EQ(reader.menuDeleteBookmark(), 1);
  EXPECT_EQ(spoken(), (Ids{"BOOKMARK_NOT_SET"})) << "the deleted bookmark is no longer the recent one";
  const std::vector<std::string> lines = m_transcriptReader.allLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("MSGID_WILLBE ", 0) == 0; }));
}

TEST_F(cDocMenuTest, DeletingAllBookmarksTakesOnlyThoseOfTheDocument)
{
  writeDocument("books/a.txt", kText);
  writeDocument("books/b.txt", kText + " Ещё.");
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  ASSERT_EQ(top().path_, "books/a.txt");
  const std::vector<std::string> files = {"a.txt", "b.txt"};
  // Two bookmarks in one document and one in its neighbour, so that the counts 2, 0 and 1 below
  // distinguish "kept", "all deleted" and "untouched".
  addBookmark(files, "a.txt", 5);
  addBookmark(files, "a.txt", 20);
  addBookmark(files, "b.txt", 5);

  EXPECT_EQ(runAction([&reader] { return reader.menuDeleteAllBookmarks(); }, {{"CONFIRM_PLEASE", kStop}}), 0);
  EXPECT_EQ(bookmarksOf(files, "a.txt"), 2) << "Stop keeps them";

  EXPECT_EQ(runAction([&reader] { return reader.menuDeleteAllBookmarks(); }, {{"CONFIRM_PLEASE", kPlay}}), 0);
  EXPECT_TRUE(heardItem("DONE"));
  EXPECT_EQ(bookmarksOf(files, "a.txt"), 0);
  EXPECT_EQ(bookmarksOf(files, "b.txt"), 1);
}

TEST_F(cDocMenuTest, DeletingTheFileRemovesItsConversionAndBookmarksButKeepsItsParameters)
{
  writeDocument("books/a.txt", kText);
  // The added word gives b.txt an identity and a conversion of its own; with equal content both
  // documents would share one converted database.
  writeDocument("books/b.txt", kText + " Другой.");
  m_root.writeFile("/USB Disk/books/song.mp3", "ID3");
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  ASSERT_EQ(top().path_, "books/a.txt");
  const std::string identity = top().guid_;
  const std::string converted = cBookDocDb::convertedDbPath(identity);
  ASSERT_TRUE(m_root.exists(converted));
  const std::vector<std::string> files = {"a.txt", "b.txt"};
  // Placed before the deletion also because this records the size of a.txt, which the count after
  // the deletion needs.
  addBookmark(files, "a.txt", 5);
  addBookmark(files, "b.txt", 5);
  // Steps within the document leave its location in the history more than once.
  ASSERT_EQ(reader.stepSentence(true, false), 1);
  ASSERT_EQ(reader.stepSentence(true, false), 1);

  // Stop keeps everything and the location.
  EXPECT_EQ(runAction([&reader] { return reader.menuDeleteFile(); }, {{"CONFIRM_PLEASE", kStop}}), 0);
  EXPECT_TRUE(heardItem("CANCELLED_1"));
  EXPECT_TRUE(m_root.exists("/USB Disk/books/a.txt"));
  EXPECT_EQ(top().path_, "books/a.txt");

  newLines();
  // Stop and Play both give 0 here, so the result does not show whether the file was deleted; the
  // disk and the messages do.
  EXPECT_EQ(runAction([&reader] { return reader.menuDeleteFile(); }, {{"CONFIRM_PLEASE", kPlay}}), 0);
  EXPECT_TRUE(heardItem("DONE"));
  const Ids said = heard();
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(said[0], "WILLBE");
  EXPECT_EQ(said[1], "DELETE_FILE");
  EXPECT_EQ(said[2].rfind("text:", 0), 0u) << "the file name follows: " << said[2];
  EXPECT_FALSE(m_root.exists("/USB Disk/books/a.txt"));
  EXPECT_FALSE(m_root.exists(converted));
  EXPECT_TRUE(hasDocParams(identity)) << "the parameters serve a copy of the same content";
  EXPECT_EQ(bookmarksOf(files, "a.txt"), 0);
  EXPECT_EQ(bookmarksOf(files, "b.txt"), 1);
  EXPECT_TRUE(m_root.exists("/USB Disk/books/b.txt"));
  EXPECT_TRUE(m_root.exists("/USB Disk/books/song.mp3"));
  EXPECT_EQ(top().path_, "books/b.txt") << "the reader stands on a document that is still there";
}

TEST_F(cDocMenuTest, ADocumentThatCannotBeIdentifiedIsNotDeletedAndTheErrorIsSaid)
{
  writeDocument("books/a.txt", kText);
  writeDocument("books/b.txt", kText);
  cBookDocDb& reader = m_reader;
  open(reader);
  // With no identity in the location, the deletion has to work it out from the file, which is
  // removed next.
  ASSERT_TRUE(top().guid_.empty());
  m_root.remove("/USB Disk/books/a.txt");  // gone behind the reader's back
  // Together with the path check below this shows that the failed deletion took nothing out of the
  // location history.
  const size_t depth = cStackMp3Doc::instance().size();

  EXPECT_EQ(runAction([&reader] { return reader.menuDeleteFile(); }, {{"CONFIRM_PLEASE", kPlay}}), 0);
  EXPECT_TRUE(heardItem("ERROR")) << "no \"done\" for what was not done";
  EXPECT_FALSE(heardEver("DONE"));
  EXPECT_EQ(top().path_, "books/a.txt") << "the location stays";
  EXPECT_EQ(cStackMp3Doc::instance().size(), depth);
  EXPECT_TRUE(m_root.exists("/USB Disk/books/b.txt"));
}

TEST_F(cDocMenuTest, DeletingAllFilesTakesTheFoldersDocumentsWithTheirConversionsAndParameters)
{
  writeDocument("books/a.txt", kText);
  writeDocument("books/b.txt", kText + " Другой текст.");
  writeDocument("books/sub/c.txt", kText + " Вложенный.");
  m_root.writeFile("/USB Disk/books/song.mp3", "ID3");
  m_root.writeFile("/USB Disk/books/NCC.HTML", "<html></html>");
  m_root.writeFile("/USB Disk/books/readme", "not a document");
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  ASSERT_EQ(top().path_, "books/a.txt");
  const std::string identityA = top().guid_;
  cMedia medium = disk();
  ASSERT_EQ(reader.loadBook(medium, "books/b.txt", 0, true), 1);
  ASSERT_EQ(reader.prepareDocument(false), 1);
  const std::string identityB = top().guid_;
  ASSERT_NE(identityA, identityB);
  const std::string identityC = identityOf("/USB Disk/books/sub/c.txt");
  // c.txt is not converted in this test, so its parameters are entered by hand. The values do not
  // matter; the entry is there to prove that the deletion leaves a subfolder's document alone.
  ASSERT_TRUE(cDbStorageRtm::getInstance()->saveDocParams(identityC, 1, 10));
  const std::vector<std::string> files = {"a.txt", "b.txt"};
  addBookmark(files, "a.txt", 5);
  addBookmark(files, "b.txt", 5);

  EXPECT_EQ(runAction([&reader] { return reader.menuDeleteAllFiles(); }, {{"CONFIRM_PLEASE", kPlay}}), 0);
  EXPECT_TRUE(heardItem("DONE"));
  // Unlike the deletion of a single file, which keeps the parameters, this one removes them along
  // with the conversion.
  for (const std::string& identity : {identityA, identityB}) {
    EXPECT_FALSE(m_root.exists(cBookDocDb::convertedDbPath(identity))) << identity;
    EXPECT_FALSE(hasDocParams(identity)) << identity;
  }
  EXPECT_FALSE(m_root.exists("/USB Disk/books/a.txt"));
  EXPECT_FALSE(m_root.exists("/USB Disk/books/b.txt"));
  EXPECT_EQ(bookmarksOf(files, "a.txt"), 0);
  EXPECT_EQ(bookmarksOf(files, "b.txt"), 0);
  // What this mode does not list stays, and so does what lies in folders below.
  for (const char* kept : {"/USB Disk/books/song.mp3", "/USB Disk/books/NCC.HTML", "/USB Disk/books/readme",
                           "/USB Disk/books/sub/c.txt"})
    EXPECT_TRUE(m_root.exists(kept)) << kept;
  EXPECT_TRUE(hasDocParams(identityC));
  EXPECT_EQ(top().path_, "books/sub/c.txt") << "the reader stands on the document that is left";
}

TEST_F(cDocMenuTest, AStoppedDeletionOfAllFilesKeepsThem)
{
  writeDocument("books/a.txt", kText);
  writeDocument("books/b.txt", kText + " Другой текст.");
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  const std::string identity = top().guid_;
  // The result is 0 as after a completed deletion, hence the checks of files, conversion and
  // parameters.
  EXPECT_EQ(runAction([&reader] { return reader.menuDeleteAllFiles(); }, {{"CONFIRM_PLEASE", kStop}}), 0);
  EXPECT_TRUE(heardItem("CANCELLED_1"));
  EXPECT_TRUE(m_root.exists("/USB Disk/books/a.txt"));
  EXPECT_TRUE(m_root.exists("/USB Disk/books/b.txt"));
  EXPECT_TRUE(m_root.exists(cBookDocDb::convertedDbPath(identity)));
  EXPECT_TRUE(hasDocParams(identity));
}

TEST_F(cDocMenuTest, ADeletionInsideTheMenuPreparesNoOtherDocument)
{
  // b read in UTF-8, then a in Windows-1251: deleting a returns to b, whose different
  // encoding is no change made in the menu.
  writeDocument("books/a.txt", kText);
  writeDocument("books/b.txt", kText + " Другой текст.", "UTF-8");
  cBookDocDb& reader = m_reader;
  open(reader);
  cMedia medium = disk();
  // b.txt is loaded before a.txt so that it lies beneath it in the history and is the location the
  // deletion falls back to.
  ASSERT_EQ(reader.loadBook(medium, "books/b.txt", 0, false), 1);
  ASSERT_EQ(reader.prepareDocument(false), 1);
  const int encodingB = top().encoding_;
  ASSERT_EQ(reader.loadBook(medium, "books/a.txt", 0, true), 1);
  ASSERT_EQ(reader.prepareDocument(false), 1);
  // Without a difference between the two encodings the test would prove nothing: the menu could
  // not mistake the return to b.txt for a changed encoding.
  ASSERT_NE(top().encoding_, encodingB);
  // Reads past both conversions. Each says ENC_WAIT before SUCCESSFULLY, and the check for
  // ENC_WAIT at the end must not find one of those.
  m_transcriptReader.waitForLine("MSGID_SUCCESSFULLY ");
  m_transcriptReader.waitForLine("MSGID_SUCCESSFULLY ");

  openMenu(reader);
  ASSERT_TRUE(heardItem("DEL_ALL_BKMRKS"));
  // From DEL_ALL_BKMRKS past ENCODING_SEL and EQ_SETTINGS to DELETE_FILE. key() waits until the
  // last press was taken, so none is lost.
  for (int i = 0; i < 3; ++i) key(kUp);
  ASSERT_TRUE(heardItem("DELETE_FILE"));
  key(kPlay);
  ASSERT_TRUE(heardItem("CONFIRM_PLEASE"));
  key(kPlay);
  ASSERT_TRUE(heardItem("DONE"));
  EXPECT_EQ(finished(), 0);
  EXPECT_EQ(top().path_, "books/b.txt");
  EXPECT_EQ(top().encoding_, encodingB);
  // No waiting time is needed, as the menu's thread has ended.
  EXPECT_FALSE(m_transcriptReader.waitForLine("MSGID_ENC_WAIT ", std::chrono::milliseconds(0)));
  EXPECT_TRUE(m_root.exists("/USB Disk/books/b.txt"));
}

TEST_F(cDocMenuTest, TheJumpToAPageAsksForTheNumberAndConfirmsIt)
{
  writeDocument("books/a.txt", kText);
  cBookDocDb& reader = m_reader;
  openConverted(reader);

  // Nothing entered.
  EXPECT_EQ(runAction([&reader] { return reader.menuJumpToPage(); }, {{"DIGITS", kStop}}), 1);
  EXPECT_TRUE(heardItem("EMPTY_INPUT"));

  // Page 2 does not exist in so short a document: the editor, the question, the report.
  // On the digit grid the cursor starts on 1; JoystickRight moves it to 2.
  const int result = runAction([&reader] { return reader.menuJumpToPage(); },
                               {{"DIGITS", kRight}, {"", kPlay}, {"", kStop}, {"CONFIRM_PLEASE", kPlay}});
  // 1 keeps the menu open after a page that was not found; a jump that succeeds gives 0, as the
  // next test shows.
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(heardItem("NOT_FOUND_FEMALE"));

  // Stop at the question keeps the menu open without a jump.
  const int offset = top().offset_;
  EXPECT_EQ(runAction([&reader] { return reader.menuJumpToPage(); },
                      {{"DIGITS", kPlay}, {"", kStop}, {"CONFIRM_PLEASE", kStop}}),
            1);
  EXPECT_EQ(top().offset_, offset);
}

TEST_F(cDocMenuTest, TheJumpToAnExistingPageClosesTheMenu)
{
  // Long enough to have a second page, so the same keys that found nothing in the short text now
  // lead to a jump.
  writeDocument("books/long.txt", russianText(200, 10));
  cBookDocDb& reader = m_reader;
  openConverted(reader);
  const size_t depth = cStackMp3Doc::instance().size();
  const int result = runAction([&reader] { return reader.menuJumpToPage(); },
                               {{"DIGITS", kRight}, {"", kPlay}, {"", kStop}, {"CONFIRM_PLEASE", kPlay}});
  EXPECT_EQ(result, 0);
  EXPECT_GT(top().offset_, 0) << "page 2 begins after the first";
  EXPECT_EQ(cStackMp3Doc::instance().size(), depth + 1) << "the jump is a location of its own";
  EXPECT_FALSE(heardEver("NOT_FOUND_FEMALE"));
}

}  // namespace
