// Where the talking-book reader stands over the whole book: durations measured or estimated,
// the absolute position both ways, the spoken position report and the steps of the
// navigation levels.
#include "books/book/tests/book_reader_fixture.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace book_test {
namespace {

using spoken_test::Ids;

// Tests membership only, wherever the id stands, so a report may say other things around it; tests
// that fix the exact order compare the whole `Ids` instead.
bool has(const Ids& said, const std::string& id) { return std::find(said.begin(), said.end(), id) != said.end(); }

// Helpers for filling the reader's fragment list directly, which lets the position arithmetic run
// without `loadBook`. The location is not part of that list: it lives on the program-wide stack
// and survives a later `setFragments`.
class BookPositionTest : public cBookBookTest {
protected:
  // Fragments of the given durations and sizes, no files behind them.
  static void setFragments(cBookBook& reader, const std::vector<std::pair<int, uint32_t>>& fragments)
  {
    reader.fragments().clear();
    int n = 0;
    for (const auto& [duration, size] : fragments)
      reader.fragments().push_back({"/External Card/Tale/" + std::to_string(++n) + ".mp3", size, duration});
  }

  // The real files of a written book as the reader's fragments, sizes from the files.
  void setRealFragments(cBookBook& reader, const std::vector<int>& ms)
  {
    sBookSpec spec;
    spec.fragmentMs = ms;
    writeBook(spec);
    reader.fragments().clear();
    for (size_t i = 0; i < ms.size(); ++i) {
      // The written files are numbered with two digits, so the fixed "0" prefix fits at most nine
      // fragments.
      const std::string path = "/External Card/Tale/0" + std::to_string(i + 1) + ".mp3";
      const auto size = static_cast<uint32_t>(std::filesystem::file_size(m_root.hostPath(path)));
      // Duration 0 marks the length as unknown, so a duration seen later was worked out by the
      // reader.
      reader.fragments().push_back({path, size, 0});
    }
  }

  // The log lines written while `action` runs.
  template <typename Action>
  static std::vector<std::string> logged(Action action)
  {
    std::vector<std::string> lines;
    // The level is raised so that debug lines reach the sink too. The sink holds a reference to
    // the local `lines`, so the previous one must be back in place before this function returns.
    const int level = sdlog_get_level();
    sdlog_set_level(eLevelDebug);
    const SdlogSink previous = sdlog_set_sink([&](int, const std::string& line) { lines.push_back(line); });
    action();
    sdlog_set_sink(previous);
    sdlog_set_level(level);
    return lines;
  }
  static bool contains(const std::vector<std::string>& lines, const std::string& text)
  {
    // Matches part of a line, so callers need not give what else the line holds.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

TEST_F(BookPositionTest, ADurationIsMeasuredOrEstimatedFromTheBitrate)
{
  struct sCase {
    const char* name;
    int duration;
    uint32_t size;
    int bitrate;
    bool known;
    unsigned ms;
  };
  // The estimate is bytes * 8 / kbit/s: 160000 * 8 / 128 = 10000 ms. In the last row 600000000 * 8
  // = 4800000000 no longer fits in 32 bits, so the product needs a wider type to arrive at
  // 37500000 ms.
  const sCase cases[] = {
      {"estimated", 0, 160000, 128, true, 10000},
      {"measured wins", 7000, 160000, 128, true, 7000},
      {"measured without bitrate", 7000, 160000, 0, true, 7000},
      {"neither", 0, 160000, 0, false, 0},
      {"a fragment above 512 MiB", 0, 600000000, 128, true, 37500000},
  };
  for (const sCase& c : cases) {
    cBookBook reader;
    setFragments(reader, {{c.duration, c.size}});
    reader.setBitrate(c.bitrate);
    unsigned ms = 0;
    // The index counts from 0, unlike the fragment numbers of the location, which count from 1.
    EXPECT_EQ(reader.fragmentDuration(0, &ms), c.known) << c.name;
    EXPECT_EQ(ms, c.ms) << c.name;
    EXPECT_EQ(reader.fragments()[0].duration, c.duration) << c.name << ": an estimate is not stored";
    EXPECT_FALSE(reader.fragmentDuration(1, &ms)) << c.name << ": no such fragment";
  }
}

TEST_F(BookPositionTest, CompletingStoresEstimatesOnlyWhereNoDurationIsKnown)
{
  cBookBook reader;
  // The known 4000 ms differs from the 10000 ms its size would give, so overwriting it with an
  // estimate would show.
  setFragments(reader, {{0, 160000}, {4000, 160000}, {0, 80000}});
  // One measured fragment is not enough: while the others cannot be estimated, the total is 0 and
  // nothing is stored.
  EXPECT_EQ(reader.completeDurations(), 0) << "no bitrate yet";
  EXPECT_EQ(reader.fragments()[0].duration, 0);
  reader.setBitrate(128);
  // 160000 bytes give 10000 ms and 80000 bytes give 5000 ms; with the measured 4000 ms the sum is
  // 19000.
  EXPECT_EQ(reader.completeDurations(), 10000 + 4000 + 5000);
  EXPECT_EQ(reader.fragments()[0].duration, 10000);
  EXPECT_EQ(reader.fragments()[1].duration, 4000);
  EXPECT_EQ(reader.fragments()[2].duration, 5000);
}

TEST_F(BookPositionTest, TheAbsolutePositionNeedsABitrate)
{
  cBookBook reader;
  setFragments(reader, {{10000, 1}, {10000, 1}});
  reader.setLocation(card(), 1, 2, 2500, false);
  int position = -1;
  int total = -1;
  const auto lines = logged([&] { EXPECT_FALSE(reader.getAbsolutePlaypos(&position, &total)); });
  EXPECT_TRUE(contains(lines, "cBookBook::getAbsolutePlaypos: bitrate_=0")) << "even with every duration known";
  // A refused move must leave the location alone, hence the check that fragment 2 is still
  // current.
  EXPECT_FALSE(reader.setAbsolutePlaypos(5000, 0));
  EXPECT_EQ(reader.currentFragmentNumber(), 2);

  // The location is still fragment 2 at 2500 ms, so the position is 10000 + 2500 = 12500 and the
  // total 10000 + 10000 + 5000 = 25000. Asking for the position fills in the missing duration as a
  // side effect.
  setFragments(reader, {{10000, 1}, {0, 160000}, {5000, 1}});
  reader.setBitrate(128);
  ASSERT_TRUE(reader.getAbsolutePlaypos(&position, &total));
  EXPECT_EQ(position, 12500);
  EXPECT_EQ(total, 25000);
  EXPECT_EQ(reader.fragments()[1].duration, 10000) << "the estimate is stored";

  // 15 s before the end of a fragment that has not played yet.
  reader.setLocation(card(), 0, 2, -2, false);
  // A negative offset adds nothing to the position, which is then the start of the fragment: 10000
  // for the second and 20000 for the third.
  ASSERT_TRUE(reader.getAbsolutePlaypos(&position, &total));
  EXPECT_EQ(position, 10000);
  reader.setLocation(card(), 0, 3, -3, false);
  ASSERT_TRUE(reader.getAbsolutePlaypos(&position, &total));
  EXPECT_EQ(position, 20000);

  // The position of 20000 ms left by the last location appears in the log as seconds with one
  // decimal.
  const auto report = logged([&] { reader._reportAbsolutePlayPos(); });
  EXPECT_TRUE(contains(report, "cBookBook::_reportAbsolutePlayPos/after play2: 20.0"));
}

TEST_F(BookPositionTest, MovingToAnAbsolutePositionFindsItsFragment)
{
  struct sCase {
    const char* name;
    int ms;
    bool moved;
    int fragment;
    int offset;
  };
  // With lengths of 10000, 10000 and 5000 ms the fragments cover 0-9999, 10000-19999 and
  // 20000-24999. A boundary belongs to the fragment that starts there, so 10000 is fragment 2 at
  // offset 0, and the total itself, 25000, is already outside.
  const sCase cases[] = {
      {"inside the first", 9999, true, 1, 9999},
      {"exactly the end of the first", 10000, true, 2, 0},
      {"the last millisecond", 24999, true, 3, 4999},
      {"exactly the end", 25000, false, 3, 77},
      {"beyond the end", 90000, false, 3, 77},
      {"before the beginning", -1, false, 3, 77},
  };
  for (const sCase& c : cases) {
    cBookBook reader;
    setFragments(reader, {{10000, 1}, {0, 160000}, {5000, 1}});
    reader.setBitrate(128);
    // Fragment 3 at offset 77 is where no successful row lands, so a refused move that changed
    // anything would be noticed.
    reader.setLocation(card(), 1, 3, 77, false);
    // Taken after `setLocation`, so that only an entry added by the move is counted.
    const size_t depth = cStackBook::instance().size();
    EXPECT_EQ(reader.setAbsolutePlaypos(c.ms, 1), c.moved) << c.name;
    EXPECT_EQ(reader.currentFragmentNumber(), c.fragment) << c.name;
    EXPECT_EQ(cBookBook::location()->offset_, c.offset) << c.name;
    EXPECT_EQ(cStackBook::instance().size(), depth + (c.moved ? 1 : 0)) << c.name << ": a move is pushed";
    // The stack is shared by the whole program; without this the next row would start with this
    // row's entries.
    cStackBook::instance().clear();
  }
}

TEST_F(BookPositionTest, EstimatesScaleTheFirstFragmentsMeasuredLength)
{
  cBookBook reader;
  setRealFragments(reader, {1000, 2000, 3000});
  // A deliberately wrong duration, to show that this estimate overwrites stored values, which
  // `completeDurations` does not.
  reader.fragments()[2].duration = 99999;
  reader.setLocation(card(), 1, 2, 500, false);
  unsigned total = 0;
  uint64_t bytes = 0;
  const int position = reader.estimateDurations(&total, &bytes);

  uint64_t sizes = 0;
  for (const BookFragment& fragment : reader.fragments()) sizes += fragment.size;
  EXPECT_EQ(bytes, sizes);
  // The position is the measured length of fragment 1 plus the offset of 500 within fragment 2.
  EXPECT_EQ(position, reader.fragments()[0].duration + 500);
  // An MP3 consists of whole frames, so its length only comes near the requested one; the
  // tolerance is a tenth.
  EXPECT_NEAR(reader.fragments()[0].duration, 1000, 100);
  EXPECT_NEAR(reader.fragments()[2].duration, 3000, 300) << "a stored duration is replaced too";
  EXPECT_EQ(total, static_cast<unsigned>(reader.fragments()[0].duration + reader.fragments()[1].duration +
                                         reader.fragments()[2].duration));

  // Without a readable first fragment nothing is estimated.
  m_root.remove("/External Card/Tale/01.mp3");
  // The first fragment still has its duration from the run above, yet the estimate fails: it
  // depends on the file, not on the stored value. The 1 shows that the other durations stay
  // untouched.
  reader.fragments()[1].duration = 1;
  EXPECT_EQ(reader.estimateDurations(&total, &bytes), 0);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(reader.fragments()[1].duration, 1);
  reader.fragments().clear();
  EXPECT_EQ(reader.estimateDurations(&total, &bytes), 0);
}

TEST_F(BookPositionTest, TheFullReportOfACardBookGivesWayToAWaitingKey)
{
  known({"COMMON_TIME", "SIZE"});
  cBookBook reader;
  setRealFragments(reader, {1000, 1000});
  reader.setLocation(card(), 1, 1, 0, false);

  kbd_replace_pending_key(eScanPlay);
  // The dropped report still returns 1, so the result does not tell whether anything was spoken.
  EXPECT_EQ(reader.sayPositionInfo(3), 1);
  // Takes the key away again; left waiting, it would silence the second report as well.
  kbd_take_pending_key();
  EXPECT_EQ(heard(), Ids{}) << "a waiting key drops the report";

  EXPECT_EQ(reader.sayPositionInfo(3), 1);
  const Ids said = heard();
  EXPECT_TRUE(has(said, "COMMON_TIME"));
  EXPECT_TRUE(has(said, "SIZE"));
}

TEST_F(BookPositionTest, TheShortReportsSayBookFragmentAndTitleByLevel)
{
  known({"BOOK", "FRAGMENT", "1_1", "3"});
  cBookBook reader;
  sBookSpec spec;
  spec.guid = "00112233445566778899AABBCCDDEEFF";
  writeBook(spec);
  cMedia media = card();
  ASSERT_EQ(reader.loadBook(media, 1, 1, 0, false), 1);
  // Moves on from fragment 1, where the book was loaded, so that the "3" in the report can only be
  // the fragment number.
  reader.setLocation(card(), 0, 3, 0, false);
  struct sCase {
    int level;
    bool navigation;
    Ids said;
  };
  // Level 0 names the fragment, level 1 puts the book before it, and level 2 adds author and
  // title, which navigation mode leaves out.
  const sCase cases[] = {
      {0, false, {"FRAGMENT", "3"}},
      {1, false, {"BOOK", "1_1", "FRAGMENT", "3"}},
      {2, true, {"BOOK", "1_1", "FRAGMENT", "3"}},
      {2, false, {"BOOK", "1_1", "FRAGMENT", "3", "text:Author", "silence", "text:Title", "silence"}},
  };
  newLines();
  for (const sCase& c : cases) {
    reader.setNavMode(c.navigation);
    EXPECT_EQ(reader.sayPositionInfo(c.level), 1) << c.level;
    // The whole sequence is compared, so both order and extra messages count. Each row expects
    // only its own report, without what earlier rows said.
    EXPECT_EQ(heard(), c.said) << c.level << (c.navigation ? " in navigation mode" : "");
  }
}

TEST_F(BookPositionTest, AFragmentStepThatCannotMoveEndsTheRun)
{
  cBookBook reader;
  sBookSpec spec;
  spec.guid = "00112233445566778899AABBCCDDEEFF";
  writeBook(spec);
  cMedia media = card();
  ASSERT_EQ(reader.loadBook(media, 1, 1, 0, false), 1);
  reader.setPassBy(eBookPassByFragments);
  // The step through the navigation level answers true or false, while `stepByFragment` answers 1
  // or 0; both are checked for success and for failure.
  EXPECT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(reader.currentFragmentNumber(), 2);
  EXPECT_EQ(reader.stepByFragment(false), 1);
  EXPECT_EQ(reader.currentFragmentNumber(), 1);

  // With the book gone from the card no step can be taken.
  m_root.remove("/External Card/Tale.lgk");
  // Only the book file is gone, the MP3s remain. That already stops the step, and the fragment
  // stays 1.
  EXPECT_FALSE(reader.stepByPassBy(true));
  EXPECT_EQ(reader.stepByFragment(true), 0);
  EXPECT_EQ(reader.currentFragmentNumber(), 1);
}

TEST_F(BookPositionTest, TheReportOfAnInternetBookEndsWithItsDownloadState)
{
  known({"BOOK_DOWNP", "BOOK_FULLY_OFFL", "MEDIA_OFFBOOKS", "SIZE", "COMMON_TIME"});
  struct sCase {
    const char* name;
    uint32_t size;
    uint32_t downloaded;
    const char* state;  // null: no download state at all
  };
  // Each row makes two equal fragments, so the first has 4096 of 8192 bytes. In the last row
  // downloaded and size are equal too, but both are 0, which must not count as fully downloaded.
  const sCase cases[] = {
      {"half downloaded", 4096, 2048, "BOOK_DOWNP"},
      {"fully downloaded", 4096, 4096, "BOOK_FULLY_OFFL"},
      {"sizes unknown", 0, 0, nullptr},
  };
  for (const sCase& c : cases) {
    cBookBook reader;
    reader.setLocation(cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId), 1, 1, 0,
                       false);
    for (uint32_t n = 1; n <= 2; ++n)
      reader.httpFragments().push_back({1, "http://127.0.0.1:9/0" + std::to_string(n) + ".mp3", n, c.size, 4000,
                                        c.downloaded});
    EXPECT_EQ(reader.sayPositionInfo(3), 1) << c.name;
    const Ids said = heard();
    EXPECT_TRUE(has(said, "MEDIA_OFFBOOKS")) << c.name;
    // The null test comes first because a `std::string` must not be built from a null pointer.
    EXPECT_EQ(has(said, "BOOK_DOWNP"), c.state && std::string(c.state) == "BOOK_DOWNP") << c.name;
    EXPECT_EQ(has(said, "BOOK_FULLY_OFFL"), c.state && std::string(c.state) == "BOOK_FULLY_OFFL") << c.name;
    cStackBook::instance().clear();
  }
}

TEST_F(BookPositionTest, TheProgressiveJumpMovesByTimeOverTheWholeBook)
{
  known({"BOOK_START", "BOOK_END", "MINUS"});
  cBookBook reader;
  setFragments(reader, {{60000, 1}, {60000, 1}, {60000, 1}});
  reader.setPassBy(eBookPassByProgressive);
  reader.setLocation(card(), 1, 1, 55000, false);

  std::vector<std::string> lines;
  // The jump is 10 s: 55000 + 10000 = 65000 ms, which is fragment 2 at 5000. No bitrate is set, so
  // measured durations are enough here, unlike for `getAbsolutePlaypos`.
  lines = logged([&] { EXPECT_TRUE(reader.stepByPassBy(true)); });
  EXPECT_EQ(reader.currentFragmentNumber(), 2);
  EXPECT_EQ(cBookBook::location()->offset_, 5000);
  EXPECT_EQ(cStackBook::instance().size(), 2u) << "Jump Cancel leads back";
  EXPECT_TRUE(contains(lines, "Progressive: 00.00.10.0(00.00.55.0->00.01.05.0)"));
  newLines();

  struct sCase {
    const char* name;
    std::vector<std::pair<int, uint32_t>> fragments;
    int bitrate;
    int fragment;
  };
  // Three ways to fail: the location names no fragment; fragment 2 has neither duration nor
  // bitrate; or all lengths come out as 0, leaving a book of no length.
  const sCase failures[] = {
      {"no fragment number", {{60000, 1}}, 0, 0},
      {"a fragment of unknown length", {{60000, 1}, {0, 1000}}, 0, 1},
      {"nowhere to land", {{0, 0}, {0, 0}}, 128, 1},
  };
  for (const sCase& c : failures) {
    setFragments(reader, c.fragments);
    reader.setBitrate(c.bitrate);
    // Written into the current entry directly, so the stack keeps its depth and the row can start
    // from fragment 0.
    cBookBook::location()->fragment_ = c.fragment;
    const size_t depth = cStackBook::instance().size();
    // A failed jump gives the signal but still returns true, so the run goes on; a fragment step
    // that cannot move returns false.
    EXPECT_TRUE(reader.stepByPassBy(true)) << c.name;
    EXPECT_TRUE(has(heard(), "signal 4")) << c.name;
    EXPECT_EQ(reader.currentFragmentNumber(), c.fragment) << c.name;
    EXPECT_EQ(cStackBook::instance().size(), depth) << c.name;
  }
}

TEST_F(BookPositionTest, StepsOutsideTheBookmarksLevelCloseTheBookmarkWindow)
{
  cBookBook reader;
  setFragments(reader, {{60000, 1}});
  reader.setLocation(card(), 1, 0, 0, false);
  cBookBook::location()->fragment_ = 0;
  reader.setPassBy(eBookPassByProgressive);
  reader.openBookmarkWindow();
  // With fragment 0 this jump cannot move, as the failures above show, so the window closes even
  // when the position stays.
  reader.stepByPassBy(true);
  EXPECT_FALSE(reader.isBookmarkWindowOpen());

  // 9 is not a navigation level. The failed assertion is only logged: the call goes on, gives the
  // signal and returns false.
  reader.setPassBy(9);
  newLines();
  const auto lines = logged([&] { EXPECT_FALSE(reader.stepByPassBy(false)) << "an unknown level ends the run"; });
  EXPECT_EQ(heard(), Ids{"signal 4"});
  EXPECT_TRUE(contains(lines, "SDLOG_ASSERT failed"));
}

TEST_F(BookPositionTest, ABookStepOnAMediumWithOneBookStaysAndSaysTheEdge)
{
  known({"FIRST_BOOK", "LAST_BOOK", "FRAGMENT", "1_1"});
  cBookBook reader;
  sBookSpec spec;
  spec.guid = "00112233445566778899AABBCCDDEEFF";
  writeBook(spec);
  cMedia media = card();
  ASSERT_EQ(reader.loadBook(media, 1, 1, 0, false), 1);
  g_aloud_scheme = 3;
  reader.setNavMode(true);
  newLines();
  for (const bool forward : {true, false}) {
    // Staying at the edge counts as success, and the stack size of 1 shows that no entry was
    // pushed for it.
    EXPECT_EQ(reader.stepByBook(forward, true), 1) << forward;
    EXPECT_EQ(reader.currentBookNumber(), 1);
    EXPECT_EQ(cStackBook::instance().size(), 1u);
    // The edge message is held back until the announcements are flushed, so it must be flushed
    // before listening.
    reader.flushAnnouncements();
    EXPECT_TRUE(has(heard(), forward ? "LAST_BOOK" : "FIRST_BOOK")) << forward;
  }
  // Without books the reader says so and waits in navigation mode.
  reader.setNavMode(false);
  m_root.remove("/External Card/Tale.lgk");
  reader.setLocation(card(), 0, 0, -1, false);
  EXPECT_LT(reader.stepByBook(true, true), 1);
  EXPECT_TRUE(reader.isNavMode());
}

}  // namespace
}  // namespace book_test
