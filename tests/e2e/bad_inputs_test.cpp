// Bad files a user may copy to the card, met through the real program: an MP3 whose download
// was cut off and left a long run of zeros behind its audio. What was said, that the mode is
// kept, that memory stays bounded, that books2.db is intact and that Stop is answered.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/run_program.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e_steps;

const std::string kCard = "/External Card";

// The pid of this test's running vocamor (the only child of this process by that name).
pid_t vocamorPid()
{
  DIR* proc = ::opendir("/proc");
  if (!proc) return -1;
  pid_t found = -1;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(vocamor)") == std::string::npos) continue;
    // After the name: state, then the parent's pid.
    if (std::atoi(line.c_str() + close + 4) == ::getpid()) found = pid;
  }
  ::closedir(proc);
  return found;
}

// The resident memory of a process in kB, from /proc/PID/status; 0 when unknown.
long residentKb(pid_t pid)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Keeps the largest resident size the process reaches while it lives.
class cResidentPeak {
public:
  explicit cResidentPeak(pid_t pid) : m_pid(pid), m_thread([this] { watch(); }) {}
  ~cResidentPeak()
  {
    m_stop = true;
    m_thread.join();
  }
  long peakKb() const { return m_peak; }

private:
  void watch()
  {
    while (!m_stop) {
      const long now = residentKb(m_pid);
      if (now > m_peak) m_peak = now;
      // A sample every few milliseconds sees a climb of megabytes per second.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  pid_t m_pid;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_peak{0};
  std::thread m_thread;
};

class BadInputs : public ::testing::Test {
protected:
  // An MP3 tone of `seconds` at a path relative to the card.
  void writeMp3(const std::string& path, int hz, int seconds)
  {
    const std::string device = kCard + "/" + path;
    m_vocamor.root.makeDir(kCard + "/" + path.substr(0, path.rfind('/')));
    ASSERT_TRUE(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=" + std::to_string(hz) + ":sample_rate=22050:duration=" +
                                std::to_string(seconds),
                            "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k", m_vocamor.root.hostPath(device)}))
        << "ffmpeg could not make " << device;
  }

  cVocamorProcess m_vocamor;
};

}  // namespace

// The file plays its audio; the zeros behind it end it as a damaged file would end, and the
// player goes on to the next file without reading the zeros into memory.
TEST_F(BadInputs, AnMp3WithAZeroTailPlaysItsAudioAndThePlayerGoesOn)
{
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 1}, {"mp3_pass_by", 2}}, "MSGID_MODE_PLAYER"));
  const std::string cutOff = "Загрузки/Обрыв.mp3";
  const std::string whole = "Загрузки/Целый.mp3";
  ASSERT_NO_FATAL_FAILURE(writeMp3(cutOff, 440, 3));
  ASSERT_NO_FATAL_FAILURE(writeMp3(whole, 523, 3));
  // What an interrupted, pre-allocated copy leaves: the file's full size, zeros past the data.
  ASSERT_EQ(::truncate(m_vocamor.root.hostPath(kCard + "/" + cutOff).c_str(), off_t{1} << 30), 0);
  ASSERT_TRUE(m_vocamor.insertCard());

  const pid_t pid = vocamorPid();
  ASSERT_GT(pid, 0);
  const long idleKb = residentKb(pid);
  ASSERT_GT(idleKb, 0);
  std::set<std::string> played;
  {
    cResidentPeak peak(pid);
    ASSERT_TRUE(m_vocamor.tap("play"));
    for (int i = 0; i < 2; ++i) {
      const std::string line = m_vocamor.spoken("file ");
      ASSERT_NE(line, "");
      played.insert(line.substr(0, line.rfind(" from ")));
    }
    ASSERT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED"), "");
    // The decoding libraries, loaded for the first file, take a few megabytes; the zeros none.
    EXPECT_LE(peak.peakKb() - idleKb, 20 * 1024) << "idle " << idleKb << " kB, peak " << peak.peakKb() << " kB";
  }
  EXPECT_EQ(played, (std::set<std::string>{"file " + kCard + "/" + cutOff, "file " + kCard + "/" + whole}));

  // Still the player, still answering: Play starts the first file again, Stop ends it.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("file "), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  for (const std::string& line : m_vocamor.transcript.allLines()) {
    if (line.find("MSGID_MODE_") != std::string::npos) {
      EXPECT_NE(line.find("MSGID_MODE_PLAYER"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("MSGID_ERROR"), std::string::npos) << line;
  }
  EXPECT_EQ(firstLine(m_vocamor.query("PRAGMA integrity_check")), "ok");
}

namespace {

constexpr const char kSettingsFile[] = "/External Card/KVRA settings/kvra_settings.xml";

// A settings file of another program version: sleep after half a minute, and hundreds of keys
// this one does not know, each with a long description.
std::string foreignSettingsFile()
{
  std::string params = "<param><db_key>sleep_after</db_key><val>30</val><description>sleep</description></param>";
  const std::string filler(600, 'a');
  for (int i = 0; i < 300; ++i) {
    params += "<param><db_key>future_" + std::to_string(i) + "</db_key><val>1</val><description>option " +
              std::to_string(i) + " " + filler + "</description></param>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<player><meta><serial>QWERT</serial></meta><settings>" + params +
         "</settings></player>\n";
}

// From standby to the load-all-settings item, confirmed.
void startSettingsImport(cVocamorProcess& vocamor)
{
  walk(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                 {"down", {"MSGID_SET_TIME"}},
                 {"down", {"MSGID_SERVICE"}},
                 {"right", {"MSGID_SERVICE", "MSGID_MEMORY_USAGE"}},
                 {"down", {"MSGID_LOAD_ALL_SETTINGS"}},
                 {"play", {"MSGID_WILLBE", "MSGID_LOAD_ALL_SETTINGS"}}});
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(vocamor.tap("play"));
}

}  // namespace

// Hundreds of unknown settings are counted, not read out one by one; Stop while they are said
// ends the import with nothing of the file applied, and the next import applies it.
TEST(BadInputsSettings, AFileOfUnknownSettingsIsCountedAndStopEndsItsImportWithNothingApplied)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"sleep_after", 60}}));
  vocamor.root.writeFile(kSettingsFile, foreignSettingsFile());

  ASSERT_NO_FATAL_FAILURE(startSettingsImport(vocamor));
  ASSERT_NE(vocamor.spoken("MSGID_UNKNOWN_SETTINGS"), "");
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_NE(vocamor.spoken("MSGID_CANCELLED_1"), "");
  ASSERT_NE(vocamor.spoken("MSGID_MODE_BOOKS"), "");
  EXPECT_EQ(vocamor.setting("sleep_after"), "60");

  ASSERT_NO_FATAL_FAILURE(startSettingsImport(vocamor));
  // The message, the count (three hundred), then the first few descriptions.
  ASSERT_NE(vocamor.spoken("MSGID_UNKNOWN_SETTINGS"), "");
  ASSERT_NE(vocamor.spoken("MSGID_300"), "");
  int named = 0;
  for (;;) {
    const std::string line = vocamor.nextSpoken(std::chrono::seconds(60));
    ASSERT_NE(line, "");
    if (line.find("MSGID_SUCCESSFULLY") != std::string::npos) break;
    if (line.find("option ") != std::string::npos) ++named;
  }
  EXPECT_EQ(named, 3);
  ASSERT_NE(vocamor.spoken("MSGID_MODE_BOOKS"), "");
  EXPECT_EQ(vocamor.setting("sleep_after"), "30");
  EXPECT_EQ(firstLine(vocamor.query("PRAGMA integrity_check")), "ok");
}
