// Power cuts below the file system: the real vocamor runs on an ext4 image mounted through a
// loop device while a reader reads, sets bookmarks, changes and exports settings, records,
// converts a document, saves an episode, and edits a recording (a selection extracted, a piece
// spliced in) and copies it to the card; at random moments the image file is copied as it
// stands, which is what a power cut leaves on the card. Every copy is then checked as the
// device would meet it: its file system mended by e2fsck, books2.db whole, everything the
// program had announced as done before the copy there and whole, and the program starting on
// it and speaking.
//
// VOCAMOR_POWERCUT_CUTS sets how many copies are taken in all, spread over the scenarios (at
// least one each); the suite runs with a few, `VOCAMOR_POWERCUT_CUTS=44` runs the long check.
// Loop devices and mount need root: elsewhere the cases are skipped and say why.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/internet_mode_steps.h"
#include "radio/mp3rec/device_recording_header.h"
#include "tests/powercut/cLoopImage.h"
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cFakePodcastServer.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/media_probe.h"
#include "testsupport/run_program.h"
#include "testsupport/tone_wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace e2e_steps;

constexpr unsigned kScenarios = 7;
// Two in each scenario, taken while an operation runs or just after it was said done.
constexpr unsigned kDefaultCuts = 2 * kScenarios;
// Sparse, so it takes little room: the program warns when the internal card has under 1 GiB free.
constexpr unsigned kImageMegabytes = 1536;
constexpr const char kBookmarks[] =
    "SELECT group_concat(mark) FROM (SELECT fragment || ':' || offset AS mark FROM book_bookmarks ORDER BY 1);";
constexpr const char kExportFile[] = "/External Card/KVRA settings/kvra_settings.xml";
constexpr const char kPosition[] = "SELECT fragment, offset FROM books;";

// The copies one scenario takes: its share of VOCAMOR_POWERCUT_CUTS, at least one.
unsigned cutsPerScenario()
{
  unsigned total = kDefaultCuts;
  if (const char* text = std::getenv("VOCAMOR_POWERCUT_CUTS"); text != nullptr && *text != '\0')
    total = static_cast<unsigned>(std::max(1L, std::strtol(text, nullptr, 10)));
  return (total + kScenarios - 1) / kScenarios;
}

// Why the check cannot run here; asked once per test program.
const std::string& unavailable()
{
  static const std::string reason = loopMountUnavailable();
  return reason;
}

// The first line of a query's answer without its end; "" when it failed.
std::string answer(const std::optional<std::string>& output) { return output ? firstLine(output) : std::string(); }

// A device run on a mounted image: the program, then the mount over its root. The program is
// killed before the mount goes, and the mount goes before the root folder is removed.
struct sMountedDevice {
  cVocamorProcess vocamor;
  std::unique_ptr<cLoopMount> mount;

  ~sMountedDevice()
  {
    // Read while the image is still mounted: the transcript lives on it.
    if (::testing::Test::HasFailure() && mount) {
      std::fprintf(stderr, "transcript of the run on %s:\n", vocamor.root.root().c_str());
      for (const std::string& line : vocamor.transcript.allLines()) std::fprintf(stderr, "  %s\n", line.c_str());
    }
    vocamor.powerLoss();
    if (mount) mount->release();
  }
};

// A copy of the image taken at a random moment, and how much the program had said by then.
struct sCut {
  std::string image;
  size_t linesSaid = 0;
  std::string moment;
};

// Something the program announced as done: the transcript line of the announcement and how
// to tell on a copy that it is there and whole ("" when it is, else what is wrong).
struct sPromise {
  size_t line = 0;
  std::string what;
  std::function<std::string(cVocamorProcess& copy)> broken;
};

class PowerCut : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!unavailable().empty()) GTEST_SKIP() << "power cuts need a loop-mounted image: " << unavailable();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vocamor-powercut-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_work = pattern;
    m_image = m_work + "/live.img";
    m_cutsLeft = cutsPerScenario();
  }

  void TearDown() override
  {
    joinCuts();
    m_live.reset();
    std::error_code error;
    if (!m_work.empty()) fs::remove_all(m_work, error);
  }

  cVocamorProcess& live() { return m_live->vocamor; }

  // Lays what the device root holds so far into a fresh image and mounts it over the root;
  // the fixture's files and settings are on it before the program starts.
  void mountLive()
  {
    const std::string made = makeExt4Image(m_image, kImageMegabytes, live().root.root());
    ASSERT_EQ(made, "");
    m_live->mount = std::make_unique<cLoopMount>(m_image, live().root.root());
    ASSERT_TRUE(m_live->mount->mounted()) << m_live->mount->error();
  }

  // The next item said that begins with one of `items`.
  ::testing::AssertionResult saysOneOf(const std::vector<std::string>& items)
  {
    for (;;) {
      const std::string line = live().nextSpoken(kLong);
      if (line.empty()) return ::testing::AssertionFailure() << "none said of " << items.front() << " ...";
      for (const std::string& item : items)
        if (line.rfind(item, 0) == 0) return ::testing::AssertionSuccess();
    }
  }

  void startLive(const std::string& mode)
  {
    ASSERT_TRUE(live().start());
    ASSERT_TRUE(live().speaks({"MSGID_SIVRA_READY", mode}));
  }

  // The cuts of one operation among `operations` still to come: an operation takes its share
  // of the copies left, half of them while it runs and the rest just after it is announced.
  void beginOperation(unsigned operationsLeft, unsigned runningMs, const std::string& name)
  {
    const unsigned share = (m_cutsLeft + operationsLeft - 1) / std::max(1u, operationsLeft);
    m_cutsLeft -= share;
    m_afterCuts = share - share / 2;
    for (unsigned i = 0; i < share / 2; ++i) cutAfter(runningMs, "while " + name + " runs");
    m_operation = name;
  }

  // The operation was announced done (the last transcript line consumed): records what must
  // be found on every copy taken after this, and takes this operation's copies from now on.
  void announced(const std::string& what, std::function<std::string(cVocamorProcess& copy)> broken)
  {
    ASSERT_FALSE(live().transcript.consumed().empty());
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_promises.push_back({live().transcript.consumed().size() - 1, what, std::move(broken)});
    }
    for (unsigned i = 0; i < m_afterCuts; ++i) cutAfter(i == 0 ? 300 : 2000, "after " + m_operation + " was said done");
    m_afterCuts = 0;
  }

  // A scenario whose every operation must be followed by a copy takes at least `cuts`.
  void cutsAtLeast(unsigned cuts) { m_cutsLeft = std::max(m_cutsLeft, cuts); }

  // How many operations a scenario runs for its copies, at most `most`.
  unsigned operations(unsigned most) const { return std::min(most, std::max(1u, m_cutsLeft)); }

  // A value the program stored, seen live when it announced it: a copy must hold this one or
  // one stored after it.
  // Returns the index of the promise that the announcement to come makes.
  size_t observed(const std::string& kind, const std::string& value)
  {
    m_observed[kind].emplace_back(m_promises.size(), value);
    return m_promises.size();
  }
  std::string laterValue(const std::string& kind, size_t promise, const std::string& found) const
  {
    const auto it = m_observed.find(kind);
    if (it == m_observed.end()) return kind + ": nothing observed";
    std::string allowed;
    for (const auto& [index, value] : it->second) {
      if (index < promise) continue;
      if (value == found) return "";
      allowed += " '" + value + "'";
    }
    return kind + " is '" + found + "', not one of" + allowed;
  }

  // Copies the image after a random wait of up to `boundMs`, on a thread of its own.
  void cutAfter(unsigned boundMs, const std::string& moment)
  {
    unsigned waitMs = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      waitMs = std::uniform_int_distribution<unsigned>(0, boundMs)(m_random);
    }
    m_cutThreads.emplace_back([this, waitMs, moment] {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      std::lock_guard<std::mutex> lock(m_mutex);
      sCut cut;
      cut.image = m_work + "/cut" + std::to_string(m_cuts.size() + 1) + ".img";
      cut.moment = moment + " (" + std::to_string(waitMs) + " ms)";
      // What had been said before the copy starts: all of it was done before.
      cut.linesSaid = live().transcript.allLines().size();
      if (copyImageAsItStands(m_image, cut.image)) m_cuts.push_back(cut);
      else m_failedCopies.push_back(cut.image);
    });
  }

  void joinCuts()
  {
    for (std::thread& thread : m_cutThreads) thread.join();
    m_cutThreads.clear();
  }

  // Ends the live run as a power cut would and checks every copy.
  void checkCuts()
  {
    joinCuts();
    m_live.reset();
    EXPECT_TRUE(m_failedCopies.empty()) << "copies not taken: " << m_failedCopies.front();
    EXPECT_GE(m_cuts.size(), 1u);
    for (const sCut& cut : m_cuts) {
      SCOPED_TRACE("copy " + cut.image + " taken " + cut.moment + " after " + std::to_string(cut.linesSaid) +
                   " transcript lines");
      checkCopy(cut);
      std::error_code error;
      fs::remove(cut.image, error);
    }
  }

  void checkCopy(const sCut& cut)
  {
    std::string report;
    const int fsck = checkFileSystem(cut.image, report);
    ASSERT_LT(fsck, 4) << "e2fsck left the file system damaged:\n" << report;
    sMountedDevice copy;
    copy.mount = std::make_unique<cLoopMount>(cut.image, copy.vocamor.root.root());
    ASSERT_TRUE(copy.mount->mounted()) << copy.mount->error();
    // What the live run said and its control socket are no part of the device.
    std::error_code error;
    fs::remove(copy.vocamor.root.root() + "/transcript.txt", error);
    fs::remove(copy.vocamor.root.root() + "/sim.sock", error);

    EXPECT_EQ(answer(copy.vocamor.query("PRAGMA integrity_check;")), "ok") << "books2.db is damaged";
    unsigned checked = 0;
    unsigned broken = 0;
    for (const sPromise& promise : m_promises) {
      if (promise.line >= cut.linesSaid) continue;
      ++checked;
      const std::string fault = promise.broken(copy.vocamor);
      EXPECT_EQ(fault, "") << promise.what << " was announced before the cut";
      broken += fault.empty() ? 0 : 1;
    }
    ASSERT_TRUE(copy.vocamor.start()) << "the program did not start on the copy";
    const bool spoke = !copy.vocamor.spoken("MSGID_SIVRA_READY", kLong).empty();
    EXPECT_TRUE(spoke) << "the program is silent on the copy";
    std::fprintf(stderr, "power cut %s: e2fsck %d, %u of %u announced results lost or damaged, %s\n", cut.moment.c_str(),
                 fsck, broken, checked, spoke ? "started and spoke" : "silent");
  }

  std::unique_ptr<sMountedDevice> m_live = std::make_unique<sMountedDevice>();

private:
  std::string m_work;
  std::string m_image;
  unsigned m_cutsLeft = 0;
  unsigned m_afterCuts = 0;
  std::string m_operation;
  std::mutex m_mutex;
  std::mt19937 m_random{std::random_device{}()};
  std::vector<std::thread> m_cutThreads;
  std::vector<sCut> m_cuts;
  std::vector<std::string> m_failedCopies;
  std::vector<sPromise> m_promises;
  std::map<std::string, std::vector<std::pair<size_t, std::string>>> m_observed;
};

// A Bookvane talking book on the card, in the talking-books mode.
class PowerCutBooks : public PowerCut {
protected:
  void startWithBook()
  {
    cBookvaneMaker::Options options;
    options.name = "Tale";
    options.marker = cBookvaneMaker::eMarkerUtf8;
    options.title = "Колобок";
    options.author = "Народная сказка";
    options.fragments = 3;
    options.fragmentMs = 35000;
    cBookvaneMaker::write(live().root.hostPath("/External Card/Books"), options);
    ASSERT_TRUE(live().setSetting("control_mode", 0));
    ASSERT_TRUE(live().setSetting("play_mode", 0));
    // Steps by fragment, so that positions and bookmarks differ from one to the next.
    ASSERT_TRUE(live().setSetting("book_pass_by", 3));
    ASSERT_NO_FATAL_FAILURE(mountLive());
    ASSERT_NO_FATAL_FAILURE(startLive("MSGID_MODE_BOOKS"));
    ASSERT_TRUE(live().insertCard());
  }

  // Play, and the book sounds.
  void play()
  {
    ASSERT_TRUE(live().tap("play"));
    ASSERT_NE(live().spoken("file /External Card/Books/Tale/"), "");
  }
};

}  // namespace

TEST_F(PowerCutBooks, ThePositionStoredAtStop)
{
  ASSERT_NO_FATAL_FAILURE(startWithBook());
  const unsigned count = operations(4);
  for (unsigned i = 0; i < count; ++i) {
    ASSERT_NO_FATAL_FAILURE(play());
    if (i % 2 == 1) {
      // Another fragment, so that the stored positions differ.
      ASSERT_TRUE(live().tap("right"));
      ASSERT_NE(live().spoken("file /External Card/Books/Tale/"), "");
    }
    beginOperation(count - i, 1500, "the stop of reading");
    ASSERT_TRUE(live().tap("stop"));
    ASSERT_NE(live().spoken("MSGID_STOP"), "");
    const size_t index = observed("position", answer(live().query(kPosition)));
    ASSERT_NO_FATAL_FAILURE(announced("the position stored at stop " + std::to_string(i + 1),
                                      [this, index](cVocamorProcess& copy) {
                                        return laterValue("position", index,
                                                          answer(copy.query(kPosition)));
                                      }));
  }
  checkCuts();
}

TEST_F(PowerCutBooks, BookmarksSet)
{
  ASSERT_NO_FATAL_FAILURE(startWithBook());
  ASSERT_NO_FATAL_FAILURE(play());
  const unsigned count = operations(4);
  for (unsigned i = 0; i < count; ++i) {
    // Another fragment for each bookmark.
    ASSERT_TRUE(live().tap(i % 3 == 2 ? "left" : "right"));
    ASSERT_NE(live().spoken("file /External Card/Books/Tale/"), "");
    beginOperation(count - i, 500, "setting a bookmark");
    ASSERT_TRUE(live().tap("function+right"));
    ASSERT_NE(live().spoken("MSGID_BOOKMARK_SET"), "");
    const size_t index =
        observed("bookmarks", answer(live().query(kBookmarks)));
    ASSERT_NO_FATAL_FAILURE(announced("bookmark " + std::to_string(i + 1), [this, index](cVocamorProcess& copy) {
      return laterValue("bookmarks", index,
                        answer(copy.query(kBookmarks)));
    }));
  }
  checkCuts();
}

TEST_F(PowerCut, SettingsChangedAndExported)
{
  ASSERT_TRUE(live().setSetting("control_mode", 0));
  ASSERT_TRUE(live().setSetting("sleep_after", 60));
  ASSERT_NO_FATAL_FAILURE(mountLive());
  ASSERT_NO_FATAL_FAILURE(startLive("MSGID_MODE_BOOKS"));
  const unsigned count = operations(4);
  int sleepAfter = 60;
  for (unsigned i = 0; i < count; ++i) {
    ASSERT_NO_FATAL_FAILURE(openService(live()));
    ASSERT_NO_FATAL_FAILURE(walk(live(), {{"down", {"MSGID_LOAD_ALL_SETTINGS"}}, {"down", {"MSGID_SAVE_ALL_SETTINGS"}}}));
    if (i % 2 == 0) {
      // Sleep after one minute becomes half a minute and back, committed with Left.
      const bool shorter = sleepAfter == 60;
      const tSpoken minute = {"MSGID_1_2", "MSGID_MIN_1"};
      const tSpoken halfMinute = {"MSGID_30", "MSGID_SEC_3"};
      tSpoken change = {"MSGID_PARAM_CHANGE"};
      change.insert(change.end(), shorter ? minute.begin() : halfMinute.begin(), shorter ? minute.end() : halfMinute.end());
      ASSERT_NO_FATAL_FAILURE(walk(live(), {{"down", {"MSGID_SLEEP_BEFORE"}}, {"right", change}}));
      ASSERT_NO_FATAL_FAILURE(walk(live(), {{shorter ? "down" : "up", shorter ? halfMinute : minute}}));
      beginOperation(count - i, 1500, "a setting's change");
      ASSERT_NO_FATAL_FAILURE(walk(live(), {{"left", {"MSGID_DONE"}}}));
      sleepAfter = shorter ? 30 : 60;
      const size_t index = observed("sleep_after", std::to_string(sleepAfter));
      ASSERT_NO_FATAL_FAILURE(announced("sleep_after " + std::to_string(sleepAfter), [this, index](cVocamorProcess& copy) {
        return laterValue("sleep_after", index, copy.setting("sleep_after").value_or("<none>"));
      }));
      ASSERT_NO_FATAL_FAILURE(walk(live(), {{"stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}}}));
      ASSERT_EQ(live().setting("sleep_after"), std::to_string(sleepAfter));
    } else {
      beginOperation(count - i, 1500, "the settings export");
      ASSERT_NO_FATAL_FAILURE(confirmServiceItem(live(), "MSGID_SAVE_ALL_SETTINGS"));
      if (i > 1) {
        // The settings saved before are to be replaced: a second question.
        ASSERT_TRUE(live().speaks({"MSGID_WILLBE", "MSGID_OVERWRITE_SETTINGS", "MSGID_CONFIRM_PLEASE"}));
        ASSERT_TRUE(live().tap("play"));
      }
      ASSERT_NE(live().spoken("MSGID_SUCCESSFULLY"), "");
      const std::string exported = live().root.readFile(kExportFile);
      ASSERT_NE(exported.find("<db_key>sleep_after</db_key>"), std::string::npos);
      const size_t index = observed("export", exported);
      ASSERT_NO_FATAL_FAILURE(announced("the settings export", [this, index](cVocamorProcess& copy) {
        if (!copy.root.exists(kExportFile)) return std::string("the settings file is missing");
        if (!laterValue("export", index, copy.root.readFile(kExportFile)).empty())
          return "the settings file is not as exported: " + std::to_string(copy.root.readFile(kExportFile).size()) +
                 " bytes";
        return std::string();
      }));
      ASSERT_TRUE(live().speaks({"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
    }
  }
  checkCuts();
}

TEST_F(PowerCut, RecordingsFiled)
{
  live().root.writeFile("/input.wav", toneWav(44100, 1, 2));
  live().setEnvironment("VOCAMOR_AUDIO_IN", live().root.hostPath("/input.wav"));
  // Message level, where the recording reports how much it has encoded.
  live().root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(live().setSetting("control_mode", 0));
  ASSERT_NO_FATAL_FAILURE(mountLive());
  ASSERT_NO_FATAL_FAILURE(startLive("MSGID_MODE_BOOKS"));
  const unsigned count = operations(4);
  for (unsigned i = 0; i < count; ++i) {
    beginOperation(count - i, 3000, "a recording");
    ASSERT_TRUE(recordNth(live(), i + 1, 22050));
    char name[64];
    std::snprintf(name, sizeof name, "Записи диктофона/Запись %05u.mp3", i + 1);
    const std::string file = kRecords + name;
    // Whole as the program left it: what a copy lacks of it was lost by the cut.
    ASSERT_FALSE(decodePcm(live().root.hostPath(file)).empty()) << file;
    ASSERT_NO_FATAL_FAILURE(announced("the recording " + file, [file](cVocamorProcess& copy) {
      const std::string bytes = copy.root.readFile(file);
      if (bytes.empty()) return std::string(copy.root.exists(file) ? "the recording is empty" : "the recording is missing");
      const std::string size = " (" + std::to_string(bytes.size()) + " bytes, " +
                               std::to_string(std::count(bytes.begin(), bytes.end(), '\0')) + " of them zero)";
      if (bytes.compare(0, 3, "ID3") != 0) return "the recording does not begin with its ID3 header" + size;
      if (decodePcm(copy.root.hostPath(file)).empty()) return "the recording does not decode" + size;
      return std::string();
    }));
  }
  checkCuts();
}

TEST_F(PowerCut, DocumentConverted)
{
  // Long enough that its conversion takes a moment: a title and 40 paragraphs of 10 sentences.
  std::string text = "Анна читает книгу о море.\r\n\r\n";
  for (int p = 1; p <= 40; ++p) {
    for (int s = 1; s <= 10; ++s)
      text += "Абзац " + std::to_string(p) + ", предложение " + std::to_string(s) +
              ": мы читаем длинную книгу о синем море, больших кораблях и смелых капитанах. ";
    text += "\r\n\r\n";
  }
  live().root.writeFile("/External Card/Документы/01 Море.txt", iconvRecode("UTF-8", "CP1251", text));
  ASSERT_TRUE(live().setSetting("control_mode", 0));
  ASSERT_TRUE(live().setSetting("play_mode", 3));
  ASSERT_NO_FATAL_FAILURE(mountLive());
  ASSERT_NO_FATAL_FAILURE(startLive("MSGID_MODE_SYNTH"));
  ASSERT_TRUE(live().insertCard());

  beginOperation(1, 3000, "a document's conversion");
  ASSERT_TRUE(live().tap("play"));
  ASSERT_NE(live().spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(live().spoken("MSGID_SUCCESSFULLY", kLong), "");
  ASSERT_NO_FATAL_FAILURE(announced("the converted document", [](cVocamorProcess& copy) {
    std::error_code error;
    std::vector<std::string> converted;
    // A journal beside a database is rolled back when the database is opened.
    for (const auto& entry : fs::directory_iterator(copy.root.hostPath("/Internal Card/RUNTIME/CONVERTED"), error))
      if (entry.path().extension() == ".db") converted.push_back(entry.path().string());
    if (converted.empty()) return std::string("no converted document");
    for (const std::string& database : converted) {
      if (answer(copy.queryDatabase(database, "PRAGMA integrity_check;")) != "ok") return database + " is damaged";
      const std::string sentences = answer(copy.queryDatabase(database, "SELECT count(*) FROM sentences;"));
      if (sentences.empty() || sentences == "0") return database + " holds no sentences";
    }
    return std::string();
  }));
  ASSERT_NE(live().spoken("text Анна читает книгу о море."), "");
  checkCuts();
}

namespace {

// Episodes of a podcast saved onto the card from the internet mode.
class PowerCutDownload : public PowerCut {
protected:
  sCatalogue m_catalogue{live()};
  // The files in the card's podcasts folder, by name.
  std::vector<std::string> savedEpisodes()
  {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(live().root.hostPath("/External Card/Podcasts"), error))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Short episodes, a second or so of host time to save each.
  cFakePodcastServer m_podcasts{m_catalogue.plain, 20, 200 * 1024};
};

}  // namespace

TEST_F(PowerCutDownload, EpisodesSaved)
{
  using namespace internet_steps;
  ASSERT_TRUE(m_podcasts.ok()) << "ffmpeg made no episodes";
  m_catalogue.service.serveOpdsFeed(
      "/opds/", {{{"Подкасты", {}, {{"application/vnd.quorvane.kvra.podcasts_opml", m_podcasts.opmlUrl(), ""}}}}});
  ASSERT_NO_FATAL_FAILURE(prepareInternetMode(live(), m_catalogue));
  ASSERT_NO_FATAL_FAILURE(mountLive());
  ASSERT_NO_FATAL_FAILURE(startPreparedInternetMode(live()));
  ASSERT_TRUE(live().insertCard());
  ASSERT_TRUE(live().tap("play"));
  ASSERT_TRUE(says(live(), "text Подкасты элемент 1 из"));
  ASSERT_TRUE(keyThenSays(live(), "right", std::string(cFakePodcastServer::feedTitle()) + " элемент 1 из 1"));
  const std::vector<std::pair<cFakePodcastServer::eEpisode, std::string>> episodes = {
      {cFakePodcastServer::eEpisodeMp3, "Выпуск в MP3"},
      {cFakePodcastServer::eEpisodeM4a, "Выпуск в M4A"},
      {cFakePodcastServer::eEpisodeTs, "Выпуск в TS"}};
  ASSERT_TRUE(keyThenSays(live(), "right", episodes[0].second + " элемент 1 из 3"));
  const unsigned count = operations(3);
  for (unsigned i = 0; i < count; ++i) {
    const auto& [which, title] = episodes[i];
    if (i > 0) {
      ASSERT_TRUE(keyThenSays(live(), "down", title + " элемент " + std::to_string(i + 1) + " из 3"));
    }
    const std::vector<std::string> before = savedEpisodes();
    ASSERT_TRUE(live().tap(kContextMenu));
    ASSERT_TRUE(says(live(), "MSGID_SAVE_AUDIOFILE"));
    beginOperation(count - i, 2000, "an episode's download");
    ASSERT_TRUE(live().tap("play"));
    // The save of a stream that the program repacks ends in other words.
    ASSERT_TRUE(saysOneOf({"MSGID_DONE", "MSGID_SUCCESSFULLY"}));
    // The file the save added, as the program left it: an episode it repacks is saved under
    // its own name and in its own bytes, others as the host sent them.
    std::string name;
    for (const std::string& file : savedEpisodes())
      if (std::find(before.begin(), before.end(), file) == before.end()) name = file;
    ASSERT_NE(name, "") << "no file saved for " << title;
    const std::string path = "/External Card/Podcasts/" + name;
    const std::string bytes = live().root.readFile(path);
    if (name.rfind(title + ".", 0) == 0) {
      EXPECT_EQ(bytes, m_podcasts.episode(which).body) << path;
    }
    ASSERT_FALSE(bytes.empty()) << path;
    ASSERT_NO_FATAL_FAILURE(announced("the saved episode " + name, [path, bytes](cVocamorProcess& copy) {
      if (!copy.root.exists(path)) return std::string("the episode is missing");
      const std::string saved = copy.root.readFile(path);
      if (saved == bytes) return std::string();
      return "the episode holds " + std::to_string(saved.size()) + " bytes, not the " + std::to_string(bytes.size()) +
             " saved";
    }));
  }
  checkCuts();
}

namespace {

// The player on a recording of the device's own in the short notes, edited from its context
// menu and copied to the card.
class PowerCutEditor : public PowerCut {
protected:
  const std::string m_file = kRecords + "Короткие заметки/Запись 00001.mp3";

  // Lays the recording as the device makes them: its header, then MPEG audio frames.
  void layRecording()
  {
    const std::string made = live().root.root() + "/made.mp3";
    ASSERT_TRUE(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000:duration=40", "-ac", "2", "-c:a", "libmp3lame",
                            "-b:a", "64k", "-write_xing", "0", "-id3v2_version", "0", "-map_metadata", "-1", made}));
    const std::string frames = live().root.readFile("/made.mp3");
    live().root.remove("/made.mp3");
    live().root.writeFile(m_file, std::string(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end()) + frames);
  }

  // Up `steps` times through the open menu to `item`, and Play on it.
  void choose(unsigned steps, const std::string& item)
  {
    for (unsigned i = 0; i < steps; ++i) ASSERT_TRUE(live().tap("up"));
    ASSERT_NE(live().spoken(item + " "), "") << item;
    ASSERT_TRUE(live().tap("play"));
  }

  // A file as the program left it, to be found the same on every copy taken after `what` was
  // announced.
  void announcedFile(const std::string& what, const std::string& path)
  {
    const std::string bytes = live().root.readFile(path);
    ASSERT_GT(bytes.size(), kDeviceRecordingHeader.size()) << path;
    ASSERT_NO_FATAL_FAILURE(announced(what + " " + path, [path, bytes](cVocamorProcess& copy) {
      if (!copy.root.exists(path)) return std::string("the file is missing");
      const std::string found = copy.root.readFile(path);
      if (found == bytes) return std::string();
      return "the file holds " + std::to_string(found.size()) + " bytes, not the " + std::to_string(bytes.size()) +
             " announced";
    }));
  }
};

}  // namespace

TEST_F(PowerCutEditor, RecordingEditedAndCopiedToTheCard)
{
  ASSERT_NO_FATAL_FAILURE(layRecording());
  // The piece spliced in comes from the input.
  live().root.writeFile("/input.wav", toneWav(48000, 2, 4, 880.0));
  live().setEnvironment("VOCAMOR_AUDIO_IN", live().root.hostPath("/input.wav"));
  // Message level, where the recording reports how much it has encoded.
  live().root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(live().setSetting("control_mode", 0));
  ASSERT_TRUE(live().setSetting("play_mode", 1));
  ASSERT_TRUE(live().setSetting("mp3_pass_by", 1));
  // Each of the three operations is followed by a copy.
  cutsAtLeast(3);
  ASSERT_NO_FATAL_FAILURE(mountLive());
  ASSERT_NO_FATAL_FAILURE(startLive("MSGID_MODE_PLAYER"));

  // Played for a few seconds, so that the selection begins inside the recording.
  ASSERT_TRUE(live().tap("play"));
  ASSERT_NE(live().spoken("file " + m_file + " from 0"), "");
  const std::optional<std::time_t> playing = live().boardSeconds();
  ASSERT_TRUE(playing.has_value());
  ASSERT_NO_FATAL_FAILURE(waitProgramTime(live(), *playing, 3000));
  ASSERT_TRUE(live().tap(kContextMenu));
  ASSERT_NE(live().spoken("MSGID_CONTEXT_MENU"), "");
  ASSERT_NE(live().spoken("MSGID_EXPORT_ONE "), "");
  ASSERT_NO_FATAL_FAILURE(choose(4, "MSGID_REC_SEL_BEGIN"));
  ASSERT_NE(live().spoken("MSGID_REC_SEL_BEGIN_SET"), "");

  // The selection, to the recording's end, becomes the folder's next recording.
  ASSERT_NO_FATAL_FAILURE(choose(5, "MSGID_REC_EXTRACT_RANGE"));
  ASSERT_NE(live().spoken("MSGID_CONFIRM_PLEASE"), "");
  beginOperation(3, 500, "an extraction");
  ASSERT_TRUE(live().tap("play"));
  ASSERT_NE(live().spoken("MSGID_DONE"), "");
  ASSERT_NO_FATAL_FAILURE(announcedFile("the extraction", kRecords + "Короткие заметки/Запись 00002.mp3"));

  // A piece recorded from the input is spliced into the recording at the position.
  ASSERT_NO_FATAL_FAILURE(choose(2, "MSGID_REC_INSERT"));
  ASSERT_NE(live().spoken("MSGID_RECORD_START"), "");
  ASSERT_TRUE(encodedAtLeast(live(), 48000));
  // Stop stays held until the recording is finished: the loop sees it however busy it is.
  ASSERT_EQ(live().control.command("press stop"), "OK");
  ASSERT_NE(live().spoken("MSGID_REC_FINISHED"), "");
  ASSERT_EQ(live().control.command("release"), "OK");
  beginOperation(2, 500, "a splice");
  ASSERT_NE(live().spoken("MSGID_DONE"), "");
  ASSERT_NO_FATAL_FAILURE(announcedFile("the splice", m_file));
  const std::string backup = kRecords + "Короткие заметки/Запись 00001.bak";
  ASSERT_NE(live().root.readFile(backup), live().root.readFile(m_file)) << "the recording did not change";

  // The recording is copied into the card's first export folder.
  ASSERT_NO_FATAL_FAILURE(choose(7, "MSGID_EXPORT_ONE"));
  ASSERT_NE(live().spoken("MSGID_CONFIRM_PLEASE"), "");
  beginOperation(1, 500, "a copy to the card");
  ASSERT_TRUE(live().tap("play"));
  ASSERT_NE(live().spoken("MSGID_DONE"), "");
  ASSERT_NO_FATAL_FAILURE(announcedFile("the copy to the card", "/External Card/RECORDS1/Запись 00001.mp3"));
  EXPECT_EQ(live().root.readFile("/External Card/RECORDS1/Запись 00001.mp3"), live().root.readFile(m_file));
  ASSERT_TRUE(live().speaks({"MSGID_FOLDER", "MSGID_NUMBER"}));
  checkCuts();
}
