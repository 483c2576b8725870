// Running the chosen mode: the keyboard-help context held exactly while the entry runs, book
// objects run and deleted, the radio's alternation between FM and internet radio, and what a
// mode says when its subsystem is not in this build.
#include "app/modes/nav_play.h"
#include "app/modes/tests/fake_book_reader.h"
#include "app/modes/tests/modes_fixture.h"
#include "testsupport/cLogCapture.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

using spoken_test::Ids;

namespace {

// A book reader that records its life in the shared event list.
class cRecordingBook : public cFakeBookReader {
public:
  // The events list is held by reference and must outlive the book. The fail flag is copied, so a
  // book keeps the value it was made with.
  cRecordingBook(std::vector<std::string>& events, bool fail) : m_events(events), m_fail(fail) {}
  // The place of this entry in the list shows whether the book was destroyed before or after the
  // help context was popped.
  ~cRecordingBook() override { m_events.push_back("deleted"); }
  void run(bool navMode) override
  {
    m_events.push_back(navMode ? "run nav" : "run play");
    // The throw comes after the run was recorded, so a failed run still leaves its "run play"
    // entry.
    if (m_fail) throw std::runtime_error("reader failed");
  }
  void clearLocations() override { m_events.push_back("clear locations"); }
  void flushAnnouncements() override { m_events.push_back("announcements"); }

private:
  std::vector<std::string>& m_events;
  bool m_fail;
};

// Radio objects that answer each run with the next scripted result and record the runs.
class cScriptedRadio : public cRadioServices {
public:
  void prepareInetRadio() override { runs.push_back("prepare"); }
  void setSubfunction(int subfunction) override { m_subfunction = subfunction; }
  int playFm(int start, bool switched) override { return next("fm", start, switched); }
  int playInetRadio(int start, bool switched) override { return next("inet", start, switched); }
  int inetStationIndex() override { return station; }

  std::deque<int> results;
  std::vector<std::string> runs;
  int station = 0;

private:
  // Each record holds the subfunction set last, the start value and the switched flag, as in "inet
  // 3 1 switched". A run before any setSubfunction call would show up as -1.
  int next(const char* player, int start, bool switched)
  {
    runs.push_back(std::string(player) + " " + std::to_string(m_subfunction) + " " +
                   std::to_string(start) + (switched ? " switched" : ""));
    // Calling front on an empty deque is undefined, so a case must script one result for each run
    // it expects.
    const int result = results.front();
    results.pop_front();
    return result;
  }
  int m_subfunction = -1;
};

}  // namespace

TEST_F(cModesTest, BookModesRunTheirReaderUnderTheirContext)
{
  std::vector<ePlayMode> made;
  bool fail = false;
  // The captures are references, so setting fail to true further down reaches the next book
  // without installing the services again.
  m_services.makeBook = [&](ePlayMode mode) -> std::unique_ptr<cBookReader> {
    made.push_back(mode);
    return std::make_unique<cRecordingBook>(m_events, fail);
  };
  install();
  // A start of 0 is expected as "run play" and 1 as "run nav". The stored -3 must run as talking
  // books, the same as 0. Only the two talking-books cases expect the locations cleared and the
  // announcements flushed, and both must happen before the book is deleted. The stored value 2 is
  // left out because the radio has its own test.
  const struct {
    int stored;
    int start;
    ePlayMode mode;
    std::vector<std::string> events;
  } cases[] = {
      {0, 0, eModeTalkingBooks,
       {"push CTXID_TALKING_BOOKS nav_play", "run play", "clear locations", "announcements", "deleted",
        "pop nav_play"}},
      {-3, 1, eModeTalkingBooks,
       {"push CTXID_TALKING_BOOKS nav_play", "run nav", "clear locations", "announcements", "deleted",
        "pop nav_play"}},
      {1, 1, eModePlayer, {"push CTXID_PLAYER nav_play", "run nav", "deleted", "pop nav_play"}},
      {3, 0, eModeTextFiles, {"push CTXID_TEXT_FILES nav_play", "run play", "deleted", "pop nav_play"}},
      {4, 1, eModeDaisyBooks, {"push CTXID_DAISY_BOOKS nav_play", "run nav", "deleted", "pop nav_play"}},
  };
  for (const auto& c : cases) {
    settings().setInt("play_mode", c.stored, false);
    m_events.clear();
    made.clear();
    nav_play(c.start);
    EXPECT_EQ(made, std::vector<ePlayMode>{c.mode}) << c.stored;
    EXPECT_EQ(m_events, c.events) << c.stored;
  }
  // Checked once after the loop, so it covers all five cases: running a book must add no speech of
  // its own.
  EXPECT_EQ(spoken(), Ids{});

  settings().setInt("play_mode", 1, false);
  m_events.clear();
  fail = true;
  EXPECT_THROW(nav_play(0), std::runtime_error);
  // The exception must reach the caller, but only after unwinding has deleted the book and then
  // popped the context, in the same order as a normal run.
  EXPECT_EQ(m_events, (std::vector<std::string>{"push CTXID_PLAYER nav_play", "run play", "deleted", "pop nav_play"}))
      << "a failing reader is deleted and its context popped";
}

TEST_F(cModesTest, ModesWithoutTheirSubsystemSayTheirContentIsMissing)
{
  cLogCapture log;
  // No service is set here, so each mode runs with the empty set the fixture installed. The
  // internet mode is the one case that expects a signal instead of a message.
  const struct {
    int stored;
    const char* context;
    const char* said;
  } cases[] = {
      {0, "CTXID_TALKING_BOOKS", "NO_MEDIAS"},   {1, "CTXID_PLAYER", "NO_MEDIAS"},
      {2, "CTXID_RADIO_RECEIVER", "NO_STATIONS"}, {3, "CTXID_TEXT_FILES", "NO_MEDIAS"},
      {4, "CTXID_DAISY_BOOKS", "NO_MEDIAS"},      {9, "CTXID_INTERNET", "signal 4"},
  };
  for (const auto& c : cases) {
    settings().setInt("play_mode", c.stored, false);
    m_events.clear();
    nav_play(0);
    EXPECT_EQ(spoken(), Ids{c.said}) << c.stored;
    EXPECT_EQ(m_events, (std::vector<std::string>{std::string("push ") + c.context + " nav_play", "pop nav_play"}))
        << c.stored;
  }
  // The internet mode tried no connection, so none is said to have failed.
  const auto lines = log.lines();
  // The line itself is searched for, not just its presence, because its level is checked as well.
  const auto line = std::find_if(lines.begin(), lines.end(), [](const cLogCapture::Line& l) {
    return l.text.find("nav_inet: the internet mode is not available in this build") != std::string::npos;
  });
  // This has to be an assertion that ends the test: the next check dereferences the iterator,
  // which must not be the end.
  ASSERT_NE(line, lines.end());
  EXPECT_EQ(line->level, eLevelWarning);
  EXPECT_FALSE(log.contains("WiFi connect failed"));
}

TEST_F(cModesTest, TheRadioAlternatesSubfunctionsByThePlayersResults)
{
  // The results steer the loop: 0 and 1 end it, 2 goes up one subfunction, 3 goes down one, and
  // others repeat the run. With {7, -1, 3, 1} from subfunction 1, the first two results repeat "fm
  // 1 1", 3 leads to "fm 0 1 switched" and 1 ends it. At either end of the range the number stays
  // but the next run still counts as switched. The stored 8 runs as 3, yet stays 8 in the
  // settings.
  const struct {
    const char* name;
    int subfunc;  // stored "fm_subfunc"; -1 leaves it unset (default 1)
    std::deque<int> results;
    int station;
    std::vector<std::string> runs;
    int subfuncAfter;
    int stationAfter;  // stored "fm_inet_idx", -1 when not written
  } cases[] = {
      {"default FM leaves by 1", -1, {1}, 4, {"prepare", "fm 1 1"}, -1, -1},
      {"up to internet radio and out with its station", 2, {2, 0}, 7,
       {"prepare", "fm 2 1", "inet 3 1 switched"}, 3, 7},
      {"station 0 is not stored", 3, {0}, 0, {"prepare", "inet 3 1"}, 3, -1},
      {"up at the top runs internet radio again, switched", 3, {2, 1}, 0,
       {"prepare", "inet 3 1", "inet 3 1 switched"}, 3, -1},
      {"down at the bottom stays at 0", 0, {3, 1}, 0, {"prepare", "fm 0 1", "fm 0 1 switched"}, 0, -1},
      {"other results run again unchanged", 1, {7, -1, 3, 1}, 0,
       {"prepare", "fm 1 1", "fm 1 1", "fm 1 1", "fm 0 1 switched"}, 0, -1},
      {"a stored value above 3 is used as 3", 8, {1}, 0, {"prepare", "inet 3 1"}, 8, -1},
  };
  int outputs = 0;
  m_services.selectAudioOutput = [&outputs] { ++outputs; };
  for (const auto& c : cases) {
    cScriptedRadio radio;
    radio.results = c.results;
    radio.station = c.station;
    // The radio lives for one pass of the loop, so the services are installed anew each time; the
    // earlier lambda refers to an object that is gone.
    m_services.radio = [&radio] { return &radio; };
    install();
    settings().setInt("play_mode", 2, false);
    settings().setInt("fm_subfunc", c.subfunc, false);
    // The table's -1 means unset, so the number just written is replaced before the run.
    if (c.subfunc < 0) settings().setValue("fm_subfunc", "");
    // The station starts at -1 and is read back with -99 as the fallback, so -1 afterwards means
    // that the radio left it alone.
    settings().setInt("fm_inet_idx", -1, false);
    outputs = 0;
    nav_play(1);
    EXPECT_EQ(radio.runs, c.runs) << c.name;
    // Leftover results would mean that the loop ended too early, which the comparison of runs
    // alone reports less directly.
    EXPECT_TRUE(radio.results.empty()) << c.name;
    EXPECT_EQ(settings().getInt("fm_subfunc", -1), c.subfuncAfter) << c.name;
    EXPECT_EQ(settings().getInt("fm_inet_idx", -99), c.stationAfter) << c.name;
    // The count is per nav_play call, not per run: the case with four runs also expects one.
    EXPECT_EQ(outputs, 1) << c.name << ": the output follows the jack after the radio";
  }
}

TEST_F(cModesTest, TheSettingsMenuRunsUnderItsContextAndIsFlushed)
{
  // The setting is changed while the menu runs, so the check at the end covers a change made
  // inside the menu.
  m_services.settingsMenu = [this] {
    m_events.push_back("menu");
    settings().setInt("sleep_after", 60, false);
  };
  m_services.storeLogLevel = [this] { m_events.push_back("log level"); };
  install();
  NavSettings();
  // The log level is stored after the menu returns but before the context is popped.
  EXPECT_EQ(m_events, (std::vector<std::string>{"push HLPID_MENU_SETTINGS NavSettings", "menu", "log level",
                                                "pop NavSettings"}));
  std::string stored;
  ASSERT_TRUE(settings().readParam("sleep_after", stored));
  EXPECT_EQ(stored, "60");
}
