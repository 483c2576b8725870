// The factory test through the running program: the test card at start runs the whole sequence
// (band scan, the twelve keys, the USB disk, the test network, then Bluetooth from a headset's
// label, the internet mode, four recordings and the alarm that wakes the sleeping board) and ends
// in the factory reset and the power-off; Stop after a step abandons it and the program starts as
// usual; the help key runs it as well; a card marked for the module's reflash powers the Wi-Fi
// module until Stop; and a card whose settings disable the test leaves the program alone.
#include "tests/e2e/catalog_base.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include "testsupport/cScriptedKeys.h"
#include "testsupport/run_program.h"
#include "testsupport/tone_wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e_steps;

constexpr const char kOtkFolder[] = "/External Card/OTK";
constexpr const char kOtkIni[] = "/External Card/OTK/otk.ini";
constexpr const char kHeadset[] = "00:1A:7D:DA:71:13";
constexpr const char kUsbVolume[] = "USB Disk";
constexpr const char kRecording[] = "/Internal Card/RUNTIME/RECORDS/REC.tmp";
// The keyboard step, the pairing and the recordings wait seconds of program time each.
constexpr unsigned kTimeScale = 10;

// The twelve keys the keyboard step asks for, each alone.
const std::vector<std::string> kTestedKeys = {"play", "left",      "up",    "jumpcancel", "right", "down",
                                              "jumprepeat", "minus", "sleep", "stop",       "plus",  "function"};

// While it lives, the standard error of a program started goes to `path`: the keyboard step
// prints each key it counted there, with the mask of the keys counted so far.
class cChildStderrTo {
public:
  explicit cChildStderrTo(const std::string& path)
  {
    std::fflush(stderr);
    m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_saved >= 0 && fd >= 0) ::dup2(fd, STDERR_FILENO);
    if (fd >= 0) ::close(fd);
  }
  ~cChildStderrTo()
  {
    std::fflush(stderr);
    if (m_saved < 0) return;
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
  }
  cChildStderrTo(const cChildStderrTo&) = delete;
  cChildStderrTo& operator=(const cChildStderrTo&) = delete;

private:
  int m_saved = -1;
};

class FactoryTest : public ::testing::Test {
protected:
  FactoryTest()
  {
    m_vocamor.setTimeScale(kTimeScale);
    m_vocamor.root.writeFile("/input.wav", toneWav(44100, 2, 3));
    m_vocamor.setEnvironment("VOCAMOR_AUDIO_IN", m_vocamor.root.hostPath("/input.wav"));
    m_vocamor.root.writeFile("/Internal Card/RUNTIME/old-note.txt", "from production");
    // The Wi-Fi step opens the internet mode: its catalogue is a closed local port.
    setCatalogBase(m_vocamor, "https://127.0.0.1:1");
  }

  // The test card, with otk.ini when `ini` is not empty.
  void layTestCard(const std::string& ini = {})
  {
    m_vocamor.root.makeDir(kOtkFolder);
    if (!ini.empty()) m_vocamor.root.writeFile(kOtkIni, ini);
  }

  // What the test meets on its way: the tuner's stations, the test network, the headset in reach
  // of the Bluetooth module and, unless `usbFile` is empty, the USB disk with that file.
  void layTheBench(const std::string& usbFile)
  {
    ASSERT_EQ(m_vocamor.control.command("fm stations 88.30 101.50 106.20"), "OK");
    ASSERT_EQ(m_vocamor.control.command("wifi show dlink auth=wpa2 key=brindleho7315").substr(0, 2), "OK");
    ASSERT_EQ(m_vocamor.control.command(std::string("bt device add ") + kHeadset + " Наушники"), "OK");
    if (usbFile.empty()) return;
    const std::string path = std::string("/") + kUsbVolume + "/" + usbFile;
    m_vocamor.root.makeDir(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=22050:duration=4", "-ac", "1", "-c:a", "libmp3lame",
                            m_vocamor.root.hostPath(path)}));
    ASSERT_EQ(m_vocamor.control.command(std::string("usb insert ") + kUsbVolume).substr(0, 2), "OK");
  }

  // The band scan with its three stations.
  void hearTheBandScan()
  {
    ASSERT_NE(m_vocamor.spoken("MSGID_SCAN_BAND", kLong), "");
    ASSERT_NE(m_vocamor.spoken("MSGID_ENDED", kLong), "");
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_3", "MSGID_STATIONS_2"}));
  }

  // Starts the program with its standard error in a file of the device root's, where the
  // keyboard step's count of keys can be read.
  bool startCountingKeys()
  {
    const cChildStderrTo redirect(m_vocamor.root.root() + "/stderr.txt");
    return m_vocamor.start();
  }

  // How many of the tested keys the keyboard step has counted: the bits of the mask it printed
  // last ("bit (0xmask)").
  int keysCounted() const
  {
    std::ifstream file(m_vocamor.root.root() + "/stderr.txt");
    static const std::regex kLine(R"(^\d+ \(0x([0-9a-f]{8})\)\r?$)");
    int counted = 0;
    std::smatch match;
    for (std::string line; std::getline(file, line);)
      if (std::regex_match(line, match, kLine)) counted = std::popcount(std::stoul(match[1].str(), nullptr, 16));
    return counted;
  }

  // Each key pressed alone and held until the step has counted it, so that each is pressed
  // once: a press beyond the step would wait in the keyboard's queue for the steps that follow.
  // What follows the step says `next`.
  void pressEveryKeyUntil(const std::string& next)
  {
    ASSERT_NE(m_vocamor.spoken("text Нажмите все кнопки по очереди"), "");
    int counted = keysCounted();
    for (const std::string& key : kTestedKeys) {
      ASSERT_EQ(m_vocamor.control.command("press " + key), "OK") << key;
      const bool seen = scripted_wait_until([&] { return keysCounted() > counted; }, kLong);
      ASSERT_EQ(m_vocamor.control.command("release"), "OK") << key;
      ASSERT_TRUE(seen) << key << " was not counted";
      counted = keysCounted();
    }
    ASSERT_EQ(counted, static_cast<int>(kTestedKeys.size()));
    ASSERT_NE(m_vocamor.spoken(next, kLong), "") << "no " << next << " after the keys";
  }

  // From the start of the test to the list's first step: the scan, the keys, the USB disk's
  // `usbFile` played and the test network joined.
  void runToTheBluetoothStep(const std::string& usbFile)
  {
    ASSERT_NO_FATAL_FAILURE(layTheBench(usbFile));
    ASSERT_NO_FATAL_FAILURE(hearTheBandScan());
    ASSERT_NO_FATAL_FAILURE(pressEveryKeyUntil(std::string("file /") + kUsbVolume + "/" + usbFile + " from 0 ms"));
    // A disk seen for the first time gets its id file without a word of a missing file.
    for (const std::string& line : m_vocamor.transcript.consumed())
      EXPECT_EQ(line.find("MSGID_FILES_NOT_FOUND"), std::string::npos) << line;
    EXPECT_TRUE(m_vocamor.root.exists(std::string("/") + kUsbVolume + "/~usb.id"));
    ASSERT_NE(m_vocamor.spoken("MSGID_WIFI_CONN_TO", kLong), "");
    ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", kLong), "");
    const std::string status = m_vocamor.control.command("wifi status");
    EXPECT_NE(status.find("associated=dlink"), std::string::npos) << status;
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_OTK_BT", "MSGID_OTK_BT_TAP", "text Не забудьте извлечь ю эс би носитель"}));
  }

  // The headset's label presented: the step pairs it and passes.
  void pairTheHeadset()
  {
    ASSERT_EQ(m_vocamor.control.command(std::string("nfc bt ") + kHeadset + " Наушники").substr(0, 2), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_BT_PAIRING"), "");
    ASSERT_NE(m_vocamor.spoken("text Наушники"), "");
    ASSERT_NE(m_vocamor.spoken("MSGID_OTK_BT_SUCCEEDED", kLong), "");
  }

  // A recording step: confirmed, recorded until Stop, played back whole.
  void record(const std::string& msgid)
  {
    ASSERT_TRUE(m_vocamor.speaks({msgid, "MSGID_CONFIRM_PLEASE"}, kLong)) << msgid;
    ASSERT_TRUE(m_vocamor.tap("play")) << msgid;
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_RECORD_START"})) << msgid;
    ASSERT_TRUE(scripted_wait_until(
        [&] {
          std::error_code error;
          const auto size = std::filesystem::file_size(m_vocamor.root.hostPath(kRecording), error);
          return !error && size > 16384;
        },
        std::chrono::seconds(30)))
        << msgid;
    // The recording looks at the held key between its blocks: Stop stays down until the
    // recorder has ended (it logs the samples it encoded), however late its thread runs.
    ++m_recordings;
    ASSERT_EQ(m_vocamor.control.command("press stop"), "OK") << msgid;
    const bool ended = logged("Samples encoded (ok)", m_recordings, kLong);
    ASSERT_EQ(m_vocamor.control.command("release"), "OK") << msgid;
    ASSERT_TRUE(ended) << msgid << ": the recording did not end on Stop";
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_PLAY", std::string("file ") + kRecording + " from 0 ms"})) << msgid;
  }

  // Whether the program is back in standby: the Sleep key says the time.
  ::testing::AssertionResult inStandby()
  {
    if (!m_vocamor.tap("sleep")) return ::testing::AssertionFailure() << "Sleep refused";
    if (m_vocamor.spoken("MSGID_HOUR_3", kLong).empty())
      return ::testing::AssertionFailure() << "the Sleep key was not answered";
    return ::testing::AssertionSuccess();
  }

  // Waits until the program's log holds `text` `count` times (it reaches the file every ten
  // seconds of program time).
  bool logged(const std::string& text, size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30))
  {
    return scripted_wait_until(
        [&] {
          const std::string log = m_vocamor.logText();
          size_t found = 0;
          for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
          return found >= count;
        },
        bound);
  }

  // Nothing was reset: the runtime folder keeps what it had.
  void expectNothingReset()
  {
    EXPECT_EQ(m_vocamor.root.readFile("/Internal Card/RUNTIME/old-note.txt"), "from production");
    EXPECT_TRUE(m_vocamor.root.exists("/Internal Card/RUNTIME/books2.db"));
    EXPECT_FALSE(m_vocamor.control.waitEvent("poweroff", 0));
  }

  cVocamorProcess m_vocamor;
  size_t m_recordings = 0;
};

}  // namespace

TEST_F(FactoryTest, TheWholeSequenceEndsInTheFactoryResetAndThePowerOff)
{
  layTestCard();
  // Message level, where the recorder logs its end.
  m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(startCountingKeys());
  ASSERT_NO_FATAL_FAILURE(runToTheBluetoothStep("1.MP3"));
  ASSERT_NO_FATAL_FAILURE(pairTheHeadset());
  ASSERT_EQ(m_vocamor.control.command("nfc remove").substr(0, 2), "OK");
  // The step leaves the headset disconnected.
  ASSERT_TRUE(scripted_wait_until([&] { return m_vocamor.control.command("bt status").find("link=none") != std::string::npos; },
                                  std::chrono::seconds(20)))
      << m_vocamor.control.command("bt status");

  // The Wi-Fi step runs the internet mode: the catalogue cannot be reached, the menu offers what
  // it holds without it, and Stop ends the mode and the step.
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_OTK_WIFI", "MSGID_CONNECT_TO_SRV", "MSGID_COULDNOT_CONNECT_SIVRACAT"}, kLong));
  ASSERT_NE(m_vocamor.spoken("text Импортированные плей листы элемент 1 из 1", kLong), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP", kLong), "");
  ASSERT_NO_FATAL_FAILURE(record("MSGID_OTK_FM_RECORD"));
  // The FM step tunes the test frequency.
  EXPECT_TRUE(m_vocamor.tunedTo("106.20"));
  ASSERT_NO_FATAL_FAILURE(record("MSGID_OTK_LINE_RECORD"));
  ASSERT_NO_FATAL_FAILURE(record("MSGID_OTK_MIC_RECORD_I"));
  ASSERT_NO_FATAL_FAILURE(record("MSGID_OTK_MIC_RECORD_E"));

  // The board's alarm at 19:11 wakes the sleeping device a few seconds after the test time.
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_OTK_ALARM"}, kLong));
  ASSERT_TRUE(m_vocamor.control.waitEvent("sleep", 30000));
  EXPECT_EQ(m_vocamor.control.command("clock alarm"), "OK 19:11");
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_DONE", "MSGID_FACTORY_RESET"}, kLong)) << m_vocamor.logText();
  ASSERT_NE(m_vocamor.spoken("MSGID_RECORDS_TREATED", kLong), "");
  EXPECT_TRUE(m_vocamor.control.waitEvent("poweroff", 30000));
  ASSERT_EQ(m_vocamor.waitExit(), 3);
  EXPECT_FALSE(m_vocamor.root.exists("/Internal Card/RUNTIME/old-note.txt"));
  EXPECT_FALSE(m_vocamor.root.exists("/Internal Card/RUNTIME/books2.db"));
  EXPECT_FALSE(m_vocamor.root.exists(kRecording));

  // The card keeps the settings file the test wrote with its defaults (UTF-8 with signature).
  const std::string ini = m_vocamor.root.readFile(kOtkIni);
  EXPECT_EQ(ini.rfind("\xEF\xBB\xBF", 0), 0u) << ini;
  for (const char* entry : {"# Громкость сразу после загрузки OS: sound_volume1", "sound_volume1 = 24", "sound_volume2 = 24",
                            "ssid = dlink", "key = brindleho7315", "encrypt = NOT SET", "security = NOT SET",
                            "usbfile_to_play = 1.MP3", "otk_disabled = false"})
    EXPECT_NE(ini.find(entry), std::string::npos) << entry << " in\n" << ini;

  // The next start builds the runtime folder anew and runs the test again from the card.
  ASSERT_TRUE(m_vocamor.start());
  ASSERT_NE(m_vocamor.spoken("MSGID_SCAN_BAND", kLong), "");
  EXPECT_TRUE(m_vocamor.root.exists("/Internal Card/RUNTIME/books2.db"));
}

TEST_F(FactoryTest, StopAfterAStepAbandonsTheTestAndTheProgramStartsAsUsual)
{
  m_vocamor.setBoardTime("2031-06-15 10:20:00");
  // The file the USB step plays comes from the card's settings, its leading slash dropped.
  layTestCard("[common]\r\nsound_volume1 = 20\r\nsound_volume2 = 22\r\notk_disabled = false\r\n"
              "[usb_test]\r\nusbfile_to_play = /Music/2.MP3\r\n");
  ASSERT_TRUE(m_vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(startCountingKeys());
  ASSERT_NO_FATAL_FAILURE(runToTheBluetoothStep("Music/2.MP3"));
  ASSERT_NO_FATAL_FAILURE(pairTheHeadset());
  // The tester takes the headset's tag away, or the ready device offers to pair it again.
  ASSERT_EQ(m_vocamor.control.command("nfc remove").substr(0, 2), "OK");
  // Stop while the step settles lies in wait for the answer after it.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_OTK_INTERRUPTED"}, kLong));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}, kLong));
  ASSERT_TRUE(inStandby());
  expectNothingReset();
  // The speech rate of the test stays.
  EXPECT_EQ(m_vocamor.setting("rate_aloud"), "9");
}

TEST_F(FactoryTest, TheHelpKeyRunsTheTestWhenTheCardComesAfterTheStart)
{
  m_vocamor.setBoardTime("2031-06-15 10:20:00");
  ASSERT_TRUE(m_vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(startCountingKeys());
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
  layTestCard();
  ASSERT_NO_FATAL_FAILURE(layTheBench(""));
  ASSERT_TRUE(m_vocamor.tap(kContextHelp));
  ASSERT_NO_FATAL_FAILURE(hearTheBandScan());
  // No USB disk: the step asks for one, and Stop declines and ends the test.
  ASSERT_NO_FATAL_FAILURE(pressEveryKeyUntil("MSGID_USB_MEDIA_OFF"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_CONFIRM_PLEASE"}));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(inStandby());
  expectNothingReset();
}

TEST_F(FactoryTest, AReflashCardPowersTheWifiModuleUntilStopBeforeTheNormalStart)
{
  m_vocamor.setBoardTime("2031-06-15 10:20:00");
  m_vocamor.root.writeFile(std::string(kOtkFolder) + "/esp32flash", "");
  ASSERT_TRUE(m_vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(m_vocamor.start());
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_REFLASH_ESP32"}, kLong));
  ASSERT_TRUE(scripted_wait_until([&] { return m_vocamor.control.command("wifi status").find("power=on") != std::string::npos; },
                                  std::chrono::seconds(20)))
      << m_vocamor.control.command("wifi status");
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_START"}));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_STOP"}));
  ASSERT_TRUE(scripted_wait_until([&] { return m_vocamor.control.command("wifi status").find("power=off") != std::string::npos; },
                                  std::chrono::seconds(20)))
      << m_vocamor.control.command("wifi status");
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}, kLong));
  // No factory test from this card: the help key gives the spoken manual.
  ASSERT_TRUE(m_vocamor.tap(kContextHelp));
  const std::string help = m_vocamor.nextSpoken();
  EXPECT_EQ(help.find("MSGID_SCAN_BAND"), std::string::npos) << help;
  EXPECT_NE(help, "") << "the help key said nothing";
  for (const std::string& line : m_vocamor.transcript.consumed()) EXPECT_EQ(line.find("MSGID_SCAN_BAND"), std::string::npos);
  expectNothingReset();
}

TEST_F(FactoryTest, ACardThatDisablesTheTestLeavesTheStartAndTheHelpKeyQuiet)
{
  m_vocamor.setBoardTime("2031-06-15 10:20:00");
  // Message level, where the test logs why it does not run.
  m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  layTestCard("[common]\r\notk_disabled = true\r\n");
  ASSERT_TRUE(m_vocamor.startInAdvancedControl());
  for (const std::string& line : m_vocamor.transcript.consumed()) EXPECT_EQ(line.find("MSGID_SCAN_BAND"), std::string::npos) << line;
  ASSERT_TRUE(logged("_TestOtk: disabled by otk.ini", 1));
  // With the card in, the help key starts the test, which ends at once: nothing is said
  // before what the next key says.
  ASSERT_TRUE(m_vocamor.tap(kContextHelp));
  ASSERT_TRUE(logged("_TestOtk: disabled by otk.ini", 2));
  ASSERT_TRUE(m_vocamor.tap("sleep"));
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_10 ", "MSGID_HOUR_3"}));
  expectNothingReset();
}
