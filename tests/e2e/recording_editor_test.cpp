// The player mode with the device's own recordings, as a user takes it with the keys: a line-input
// recording made in the radio is found by walking the record folders, played, and resumed after
// the device was switched off and on; from the context menu a selection is deleted and the
// deletion undone, a piece is recorded into the middle and onto the end, a selection becomes a
// recording of its own, a recording is copied to the external card, and a recording is deleted
// together with the backup the editor left beside it.
#include "platform/clock/slow_build.h"
#include "radio/mp3rec/device_recording_header.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/tone_wav.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e_steps;

const std::string kMemoFolderName = "Короткие заметки";
const std::string kLineInFolderName = "Записи с линейного входа";
const std::string kMemoFolder = kRecords + kMemoFolderName + "/";
const std::string kEditorLineInFolder = kRecords + kLineInFolderName + "/";
const std::string kEditorFirstRecord = "Запись 00001.mp3";
const std::string kSecondRecord = "Запись 00002.mp3";
const std::string kTempRecording = kRecords + "tmp.mp3";
// The log line with which every recording starts encoding.
const std::string kRecordingStart = "Start encoding";

// What the dictaphone records at its usual quality, and what the laid recordings are made as:
// MPEG-1 layer III, 64 kbit/s, 48 kHz, two channels, so every frame is 1152 samples in 192 bytes.
const std::string kRecordedFormat = "48000,2,64000";
// The line input at its usual quality.
const std::string kLineInFormat = "48000,2,128000";
constexpr int kSampleRate = 48000;
constexpr int kFrameSamples = 1152;
constexpr size_t kFrameBytes = 192;
constexpr double kFrameSeconds = static_cast<double>(kFrameSamples) / kSampleRate;
// ffprobe prints the duration to the microsecond.
constexpr double kProbeSlack = 0.0015;
const std::string kEditorHeader(reinterpret_cast<const char*>(kDeviceRecordingHeader.data()), kDeviceRecordingHeader.size());

// The context menu of a recording on the internal card, in its order; JoystickUp goes to the
// next item, JoystickDown to the previous one, both wrapping round.
const std::vector<std::string> kRecordingMenu = {
    "MSGID_EXPORT_ONE",      "MSGID_EXPORT_ALL",         "MSGID_DEL_RECORD",
    "MSGID_DEL_ALL_RECS",    "MSGID_REC_SEL_BEGIN",      "MSGID_REC_SEL_END",
    "MSGID_REC_SEL_CANCEL",  "MSGID_REC_SEL_DEL",        "MSGID_REC_SEL_REPLACE",
    "MSGID_REC_EXTRACT_RANGE", "MSGID_REC_AT_END",       "MSGID_REC_INSERT",
    "MSGID_REC_EDIT_UNDO",   "MSGID_EQ_SETTINGS",        "MSGID_JUMP_BY_TIME_BACKW",
    "MSGID_JUMP_BY_TIME_FORW", "MSGID_JMP_BKM_NUM",      "MSGID_DEL_ALL_BKMRKS"};

struct sCommandResult {
  int status = -1;
  std::string output;
};

// Runs a command of the host's shell; its exit status and standard output.
sCommandResult hostCommand(const std::string& command)
{
  sCommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const std::string& hostPath) { return "'" + hostPath + "'"; }

// The duration ffprobe reads from the file, in seconds; NaN when it could not.
double probedSeconds(const std::string& hostPath)
{
  const sCommandResult probe =
      hostCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(hostPath));
  if (probe.status != 0) return std::nan("");
  try {
    return std::stod(probe.output);
  } catch (const std::exception&) {
    return std::nan("");
  }
}

// The audio stream's "sample rate,channels,bit rate", as ffprobe reads them.
std::string probedFormat(const std::string& hostPath)
{
  const sCommandResult probe = hostCommand(
      "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,bit_rate,channels -of csv=p=0 " +
      quoted(hostPath));
  std::string format = probe.output;
  while (!format.empty() && (format.back() == '\n' || format.back() == '\r')) format.pop_back();
  return format;
}

// Whether ffmpeg decodes the whole file without one error.
::testing::AssertionResult decodesCleanly(const std::string& hostPath)
{
  const sCommandResult decode = hostCommand("ffmpeg -nostdin -v error -i " + quoted(hostPath) + " -f null - 2>&1");
  if (decode.status == 0 && decode.output.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ffmpeg exited with " << decode.status << ": " << decode.output;
}

// The start offset of a "file ... from N ms" line; -1 when the line is not one.
int startOffset(const std::string& line)
{
  const size_t from = line.rfind(" from ");
  if (line.rfind("file ", 0) != 0 || from == std::string::npos) return -1;
  try {
    return std::stoi(line.substr(from + 6));
  } catch (const std::exception&) {
    return -1;
  }
}

// The frame that holds the position `ms`, as the editor finds it (a time in seconds as a float,
// to whole samples).
long frameAt(int ms)
{
  const float seconds = static_cast<float>(ms) * 0.001f;
  return static_cast<long>(std::floor(static_cast<double>(seconds) * kSampleRate)) / kFrameSamples;
}

// Where `now` differs from `before`: the whole frames (after the header) that both begin with.
long commonFrames(const std::string& before, const std::string& now)
{
  const auto mismatch = std::mismatch(before.begin(), before.end(), now.begin(), now.end());
  const auto same = static_cast<size_t>(mismatch.first - before.begin());
  return same < kEditorHeader.size() ? -1 : static_cast<long>((same - kEditorHeader.size()) / kFrameBytes);
}

size_t frameOffset(long frame) { return kEditorHeader.size() + static_cast<size_t>(frame) * kFrameBytes; }

class RecordingEditor : public ::testing::Test {
protected:
  RecordingEditor()
  {
    // Two seconds of a tone, then silence: what the program records is told from the laid
    // recordings' noise by its bytes.
    m_vocamor.root.writeFile("/input.wav", toneWav(kSampleRate, 2, 2, 880.0));
    ::setenv("VOCAMOR_AUDIO_IN", m_vocamor.root.hostPath("/input.wav").c_str(), 1);
    // Message level, where the recording reports how much it has encoded.
    m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  }
  ~RecordingEditor() override { ::unsetenv("VOCAMOR_AUDIO_IN"); }

  // Lays a recording as the device makes them (its header, then the frames) at a device path;
  // its bytes. Its sound is noise, so that no run of its frames repeats elsewhere in it and a
  // piece of it is found at one place only.
  std::string layRecording(const std::string& devicePath, int seconds)
  {
    const std::string made = m_vocamor.root.root() + "/made.mp3";
    const sCommandResult encode = hostCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=c=pink:r=48000:a=0.3:s=7:d=" + std::to_string(seconds) +
        " -ac 2 -c:a libshine -b:a 64k -write_xing 0 -id3v2_version 0 -f mp3 " + quoted(made) + " 2>&1");
    EXPECT_EQ(encode.status, 0) << encode.output;
    const std::string bytes = kEditorHeader + m_vocamor.root.readFile("/made.mp3");
    m_vocamor.root.remove("/made.mp3");
    m_vocamor.root.writeFile(devicePath, bytes);
    return bytes;
  }

  // Starts in the player mode, at the folder level, at the time scale and starts playing the
  // recording `devicePath`; the offset it plays from.
  int startPlaying(const std::string& devicePath, unsigned timeScale)
  {
    m_scale = timeScale;
    m_vocamor.setTimeScale(timeScale);
    EXPECT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 1}, {"mp3_pass_by", 1}}, "MSGID_MODE_PLAYER"));
    m_file = devicePath;
    EXPECT_TRUE(m_vocamor.tap("play"));
    return playingFrom();
  }

  // Whether the message was said (the item itself, not a longer id that begins with it).
  bool heard(const std::string& msgid) { return !m_vocamor.spoken(msgid + " ").empty(); }

  // The offset the current recording plays from next; -1 when it did not play.
  int playingFrom() { return startOffset(m_vocamor.spoken("file " + m_file + " from ")); }

  // Plays on from `position` until at least `ms`; the position reached. Playback moves only with
  // the program's clock, so the host lets the difference pass; each Play then tells the position
  // and playback goes on from there.
  int playOnTo(int position, int ms)
  {
    for (int probe = 0; probe < 20 && position >= 0 && position < ms; ++probe) {
      // The program's clock runs at the scale its build takes for m_scale.
      const int scale = static_cast<int>(clock_scale_for_build(m_scale));
      std::this_thread::sleep_for(std::chrono::milliseconds((ms - position) / scale + 20));
      if (!m_vocamor.tap("play")) return -1;
      position = playingFrom();
    }
    return position;
  }

  // Play stops playback to tell where it stands, and Stop, pressed while that is told, ends the
  // mode before playback goes on from there: the position told is where the mode stopped.
  // Stop is pressed at once behind Play (keys wait their turn): had the test waited to hear the
  // telling, a busy machine could let the telling end and playback go on before Stop came.
  int stopWhileTold()
  {
    EXPECT_TRUE(m_vocamor.tap("play"));
    EXPECT_TRUE(m_vocamor.tap("stop"));
    EXPECT_TRUE(heard("MSGID_FILE"));
    const int position = playingFrom();
    EXPECT_TRUE(heard("MSGID_STOP"));
    return position;
  }

  // The files are looked at from the host while the menu stays open, so that nothing plays. The
  // menu's idle limit is a second or two of host time at a fast clock, which a busy host can
  // spend on reading and probing them: the program's clock keeps the host's pace meanwhile.
  ::testing::AssertionResult atHostPace() { return m_vocamor.changeTimeScale(1); }
  ::testing::AssertionResult atTestPace() { return m_vocamor.changeTimeScale(m_scale); }

  // Opens the context menu over the recording; it starts at its first item.
  ::testing::AssertionResult openMenu()
  {
    if (!m_vocamor.tap(kContextMenu)) return ::testing::AssertionFailure() << "menu key not sent";
    if (!heard("MSGID_CONTEXT_MENU")) return ::testing::AssertionFailure() << "no context menu";
    if (!heard(kRecordingMenu.front())) return ::testing::AssertionFailure() << "no first item";
    m_item = 0;
    return ::testing::AssertionSuccess();
  }

  // Walks the open menu to the item, the shorter way round, and presses Play on it.
  ::testing::AssertionResult choose(const std::string& item)
  {
    const auto found = std::find(kRecordingMenu.begin(), kRecordingMenu.end(), item);
    if (found == kRecordingMenu.end()) return ::testing::AssertionFailure() << item << " is not in the menu";
    const int count = static_cast<int>(kRecordingMenu.size());
    const int target = static_cast<int>(found - kRecordingMenu.begin());
    const int ahead = (target - m_item + count) % count;
    const bool up = ahead <= count - ahead;
    while (m_item != target) {
      if (!m_vocamor.tap(up ? "up" : "down")) return ::testing::AssertionFailure() << "key not sent";
      m_item = (m_item + (up ? 1 : count - 1)) % count;
      if (!heard(kRecordingMenu[m_item])) return ::testing::AssertionFailure() << kRecordingMenu[m_item] << " not heard";
    }
    if (!m_vocamor.tap("play")) return ::testing::AssertionFailure() << "Play not sent";
    return ::testing::AssertionSuccess();
  }

  // The item and the confirmation it asks for, answered with Play.
  ::testing::AssertionResult chooseConfirmed(const std::string& item)
  {
    ::testing::AssertionResult chosen = choose(item);
    if (!chosen) return chosen;
    if (!heard("MSGID_CONFIRM_PLEASE")) return ::testing::AssertionFailure() << "no confirmation asked for " << item;
    if (!m_vocamor.tap("play")) return ::testing::AssertionFailure() << "Play not sent";
    return ::testing::AssertionSuccess();
  }

  // Once the menu has closed, playback goes on where the reader stands, which is returned.
  int menuClosed()
  {
    EXPECT_TRUE(heard("MSGID_EXIT_MENU"));
    return playingFrom();
  }

  // Stop leaves the menu; where playback goes on.
  int leaveMenu()
  {
    EXPECT_TRUE(m_vocamor.tap("stop"));
    return menuClosed();
  }

  // The log of the running program's recording number `index` (from 0), from its start on; empty
  // while the log does not show it yet.
  std::string recordingLog(int index) const
  {
    const std::string log = m_vocamor.logText();
    size_t start = log.find(kRecordingStart);
    for (int i = 0; i < index && start != std::string::npos; ++i) start = log.find(kRecordingStart, start + 1);
    if (start == std::string::npos) return {};
    const size_t next = log.find(kRecordingStart, start + 1);
    return log.substr(start, next == std::string::npos ? std::string::npos : next - start);
  }

  // Waits until the program's recording number `index` reports at least `samples` encoded.
  bool encodedAtLeast(int index, uint64_t samples) const
  {
    static const std::regex kEncoded("total encoded ([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string log = recordingLog(index);
      for (auto it = std::sregex_iterator(log.begin(), log.end(), kEncoded); it != std::sregex_iterator(); ++it)
        if (std::stoull((*it)[1].str()) >= samples) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // What the program's finished recording number `index` encoded, once the log holds it; 0 when
  // it does not.
  uint64_t samplesRecorded(int index) const
  {
    static const std::regex kFinal("Samples encoded \\(ok\\): ([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string log = recordingLog(index);
      std::smatch match;
      if (std::regex_search(log, match, kFinal)) return std::stoull(match[1].str());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  // The next recording of this run, started by a key or an editor item: it runs for at least
  // `samples`, and Stop, held until the recording is finished, ends it. The samples it encoded.
  uint64_t recordPiece(uint64_t samples)
  {
    const int index = m_recordings++;
    EXPECT_TRUE(heard("MSGID_RECORD_START"));
    EXPECT_TRUE(encodedAtLeast(index, samples));
    // Stop stays held until the recording is finished: the loop sees it however busy it is.
    EXPECT_EQ(m_vocamor.control.command("press stop"), "OK");
    const bool finished = heard("MSGID_REC_FINISHED");
    EXPECT_EQ(m_vocamor.control.command("release"), "OK");
    EXPECT_TRUE(finished);
    return finished ? samplesRecorded(index) : 0;
  }

  // Holds Stop in standby and confirms switching off; the program ends.
  void switchOff()
  {
    ASSERT_EQ(m_vocamor.control.command("press stop"), "OK");
    ASSERT_TRUE(heard("MSGID_SYSTEM_SHTDN"));
    ASSERT_EQ(m_vocamor.control.command("release"), "OK");
    ASSERT_TRUE(heard("MSGID_CONFIRM_PLEASE"));
    ASSERT_EQ(m_vocamor.control.command("hold play 200"), "OK");
    ASSERT_EQ(m_vocamor.waitExit(), 3);
  }

  // A row of the settings table whose key is not a plain word (the record folders' keys).
  std::string settingRow(const std::string& key) const
  {
    std::optional<std::string> value = m_vocamor.query("SELECT val FROM settings WHERE param = '" + key + "';");
    if (!value) return "<query failed>";
    while (!value->empty() && value->back() == '\n') value->pop_back();
    return *value;
  }

  std::string hostPath(const std::string& devicePath) const { return m_vocamor.root.hostPath(devicePath); }
  std::string bytesOf(const std::string& devicePath) const { return m_vocamor.root.readFile(devicePath); }
  static std::string backupOf(const std::string& devicePath)
  {
    return devicePath.substr(0, devicePath.rfind('.')) + ".bak";
  }

  cVocamorProcess m_vocamor;
  unsigned m_scale = 4;
  // The recording that plays (a device path).
  std::string m_file;
  // Where the open menu stands.
  int m_item = 0;
  // Recordings made so far by this run (across restarts, as the logs stay).
  int m_recordings = 0;
};

}  // namespace

TEST_F(RecordingEditor, ALineInRecordingIsFoundAmongTheRecordFoldersAndResumedAfterSwitchingOff)
{
  // A short note waits in the first record folder, where the player will begin.
  layRecording(kMemoFolder + kEditorFirstRecord, 60);
  ASSERT_TRUE(m_vocamor.runSql("CREATE TABLE IF NOT EXISTS [found_stations] ([number] INT NOT NULL, "
                               "[freq] INT NOT NULL, CONSTRAINT [] PRIMARY KEY ([number]));"
                               "INSERT INTO [found_stations] (number, freq) VALUES (1, 8830);"));
  m_scale = 10;
  m_vocamor.setTimeScale(m_scale);
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 2}, {"fm_subfunc", 1}, {"fm_found_idx", 1}},
                                               "MSGID_MODE_FM"));

  // The radio with a plug in the line-in jack records the line input: 45 s, long enough for a
  // position that is resumed a second early.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(heard("MSGID_MEGAHERTZ"));
  ASSERT_TRUE(m_vocamor.tunedTo("88.30"));
  ASSERT_EQ(m_vocamor.control.command("jack linein 1"), "OK");
  ASSERT_TRUE(heard("MSGID_LINEIN_PLUGGED"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(heard("MSGID_LINEAR_IN"));
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_GE(recordPiece(45 * kSampleRate), 45u * kSampleRate);
  ASSERT_TRUE(m_vocamor.root.exists(kEditorLineInFolder + kEditorFirstRecord));
  const double recordedSeconds = probedSeconds(hostPath(kEditorLineInFolder + kEditorFirstRecord));
  EXPECT_GE(recordedSeconds, 45.0);
  EXPECT_EQ(probedFormat(hostPath(kEditorLineInFolder + kEditorFirstRecord)), kLineInFormat);
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(heard("MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff());

  // The player, last seen in the short notes, begins there.
  ASSERT_TRUE(m_vocamor.setSetting("last_internal_rectype", 0));
  ASSERT_EQ(startPlaying(kMemoFolder + kEditorFirstRecord, m_scale), 0);

  // JoystickRight at the folder level walks the record folders in their order; the empty ones
  // say so, and the line-input folder plays its recording from the beginning.
  for (const char* folder : {"MSGID_RECFOLDER_VOICE", "MSGID_RECFOLDER_FM"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(m_vocamor.tap("right"));
    ASSERT_TRUE(heard(folder));
    ASSERT_TRUE(heard("MSGID_AUDIOFILE_NF"));
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(heard("MSGID_RECFOLDER_LIN_IN"));
  m_file = kEditorLineInFolder + kEditorFirstRecord;
  ASSERT_EQ(playingFrom(), 0);

  // Stopped past 20 s, the position is kept a second early for the line-input folder.
  ASSERT_GE(playOnTo(0, 22000), 22000);
  const int stoppedAt = stopWhileTold();
  ASSERT_GE(stoppedAt, 22000);
  ASSERT_LT(stoppedAt, recordedSeconds * 1000 - 5000) << "the recording ended before Stop";
  ASSERT_NO_FATAL_FAILURE(switchOff());

  EXPECT_EQ(m_vocamor.setting("last_internal_rectype"), "3");
  EXPECT_NE(settingRow(kLineInFolderName + " file").find("00001.mp3"), std::string::npos)
      << settingRow(kLineInFolderName + " file");
  const std::string stored = settingRow(kLineInFolderName + " offset");
  ASSERT_FALSE(stored.empty());
  ASSERT_EQ(stored.find_first_not_of("0123456789"), std::string::npos) << stored;
  const int storedMs = std::stoi(stored);
  EXPECT_GE(storedMs, stoppedAt - 1000);
  EXPECT_LT(storedMs, stoppedAt);
  // The short note was left within its first 20 s: kept as its beginning.
  EXPECT_EQ(settingRow(kMemoFolderName + " offset"), "0");

  // Switched on again, the player goes on in the line-input folder where it was kept.
  ASSERT_EQ(startPlaying(kEditorLineInFolder + kEditorFirstRecord, m_scale), storedMs);
}

TEST_F(RecordingEditor, ADeletedSelectionShortensTheRecordingAndUndoBringsItBackByteForByte)
{
  const std::string file = kMemoFolder + kEditorFirstRecord;
  const std::string original = layRecording(file, 120);
  const double originalSeconds = probedSeconds(hostPath(file));
  ASSERT_GE(playOnTo(startPlaying(file, 20), 5000), 5000);

  // The selection begins where the menu was opened and ends some seconds later; the menu
  // leaves the position where it was, so playback tells it on going on.
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(choose("MSGID_REC_SEL_BEGIN"));
  ASSERT_TRUE(heard("MSGID_REC_SEL_BEGIN_SET"));
  const int begin = leaveMenu();
  ASSERT_GE(begin, 0);
  const int later = playOnTo(begin, begin + 8000);
  ASSERT_GE(later, begin + 8000);
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(choose("MSGID_REC_SEL_END"));
  ASSERT_TRUE(heard("MSGID_REC_SEL_END_SET"));
  const int end = leaveMenu();
  ASSERT_GE(end, later);

  // Deleting asks first; the menu closes by itself once the recording has changed (a key
  // pressed while the frames are copied would cancel). The files are looked at with the menu
  // open again, while nothing plays.
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(chooseConfirmed("MSGID_REC_SEL_DEL"));
  ASSERT_GE(menuClosed(), 0);
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(atHostPace());
  const double expected = originalSeconds - (end - begin) / 1000.0;
  EXPECT_NEAR(probedSeconds(hostPath(file)), expected, kFrameSeconds + kProbeSlack);
  EXPECT_TRUE(decodesCleanly(hostPath(file)));
  // The recording's head up to the selection's frame, then its tail from the end's frame.
  const std::string edited = bytesOf(file);
  ASSERT_LT(edited.size(), original.size());
  const size_t removed = original.size() - edited.size();
  EXPECT_EQ(removed % kFrameBytes, 0u);
  const long cut = commonFrames(original, edited);
  ASSERT_GE(cut, 0);
  EXPECT_NEAR(cut, frameAt(begin), 1);
  EXPECT_TRUE(edited.compare(frameOffset(cut), std::string::npos, original, frameOffset(cut) + removed) == 0)
      << "the tail after the selection does not follow the head";
  EXPECT_TRUE(bytesOf(backupOf(file)) == original) << "the backup is not the recording before the edit";
  ASSERT_TRUE(atTestPace());

  // Undo puts the recording back as it was and starts it from its beginning.
  ASSERT_TRUE(chooseConfirmed("MSGID_REC_EDIT_UNDO"));
  ASSERT_TRUE(heard("MSGID_UNDO_DONE"));
  EXPECT_EQ(menuClosed(), 0);
  EXPECT_TRUE(bytesOf(file) == original) << "the recording is not restored byte for byte";
  EXPECT_FALSE(m_vocamor.root.exists(backupOf(file)));

  // Only the last edit can be undone.
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(choose("MSGID_REC_EDIT_UNDO"));
  EXPECT_TRUE(heard("MSGID_UNDO_IMPOSSIBLE"));
  EXPECT_GE(leaveMenu(), 0);
  EXPECT_TRUE(bytesOf(file) == original);
}

TEST_F(RecordingEditor, PiecesRecordedIntoAndOntoTheRecordingGrowItAndDeletingItTakesTheBackupAlong)
{
  const std::string file = kMemoFolder + kEditorFirstRecord;
  const std::string original = layRecording(file, 120);
  const int started = startPlaying(file, 20);
  ASSERT_EQ(started, 0);
  const int reached = playOnTo(started, 5000);
  ASSERT_GE(reached, 5000);

  // Inserted where the menu was opened (told when playback goes on): the recording's head, the
  // piece in the recording's own format, then its tail. The files are looked at with the menu
  // open again, while nothing plays.
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(choose("MSGID_REC_INSERT"));
  const uint64_t inserted = recordPiece(kSampleRate);
  ASSERT_GE(inserted, static_cast<uint64_t>(kSampleRate));
  ASSERT_TRUE(heard("MSGID_REC_INSERTED"));
  const int at = leaveMenu();
  ASSERT_GE(at, reached);
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(atHostPace());

  const std::string withPiece = bytesOf(file);
  ASSERT_GT(withPiece.size(), original.size());
  const size_t pieceBytes = withPiece.size() - original.size();
  EXPECT_EQ(pieceBytes % kFrameBytes, 0u);
  EXPECT_NEAR(static_cast<double>(pieceBytes / kFrameBytes), static_cast<double>(inserted) / kFrameSamples, 1.0);
  const long split = commonFrames(original, withPiece);
  ASSERT_GE(split, 0);
  EXPECT_NEAR(split, frameAt(at), 1);
  EXPECT_TRUE(withPiece.compare(frameOffset(split) + pieceBytes, std::string::npos, original, frameOffset(split)) == 0)
      << "the tail of the recording does not follow the piece";
  EXPECT_EQ(probedFormat(hostPath(file)), kRecordedFormat);
  EXPECT_NEAR(probedSeconds(hostPath(file)),
              probedSeconds(hostPath(backupOf(file))) + static_cast<double>(inserted) / kSampleRate,
              kFrameSeconds + kProbeSlack);
  EXPECT_TRUE(decodesCleanly(hostPath(file)));
  EXPECT_TRUE(bytesOf(backupOf(file)) == original);
  EXPECT_FALSE(m_vocamor.root.exists(kTempRecording));
  ASSERT_TRUE(atTestPace());

  // Recorded onto the end: the whole recording, then the piece; the menu stays open.
  ASSERT_TRUE(choose("MSGID_REC_AT_END"));
  const uint64_t appended = recordPiece(kSampleRate);
  ASSERT_GE(appended, static_cast<uint64_t>(kSampleRate));
  ASSERT_TRUE(heard("MSGID_REC_AT_END_DONE"));
  ASSERT_TRUE(atHostPace());
  const std::string longer = bytesOf(file);
  ASSERT_GT(longer.size(), withPiece.size());
  EXPECT_TRUE(longer.compare(0, withPiece.size(), withPiece) == 0) << "the recording does not begin the new one";
  EXPECT_NEAR(static_cast<double>((longer.size() - withPiece.size()) / kFrameBytes),
              static_cast<double>(appended) / kFrameSamples, 1.0);
  EXPECT_EQ(probedFormat(hostPath(file)), kRecordedFormat);
  EXPECT_TRUE(decodesCleanly(hostPath(file)));
  EXPECT_TRUE(bytesOf(backupOf(file)) == withPiece);
  EXPECT_FALSE(m_vocamor.root.exists(kMemoFolder + "Запись 00001.new"));
  EXPECT_FALSE(m_vocamor.root.exists(kTempRecording));
  ASSERT_TRUE(atTestPace());

  // Deleting the recording asks first, takes its backup along and ends the mode.
  ASSERT_TRUE(chooseConfirmed("MSGID_DEL_RECORD"));
  ASSERT_TRUE(heard("MSGID_DONE"));
  ASSERT_TRUE(heard("MSGID_EXIT_MENU"));
  ASSERT_TRUE(heard("MSGID_STOP"));
  EXPECT_FALSE(m_vocamor.root.exists(file));
  EXPECT_FALSE(m_vocamor.root.exists(backupOf(file)));
}

TEST_F(RecordingEditor, ASelectionBecomesTheNextRecordingAndARecordingIsCopiedToTheExternalCard)
{
  const std::string file = kMemoFolder + kEditorFirstRecord;
  const std::string original = layRecording(file, 120);
  ASSERT_EQ(startPlaying(file, 20), 0);

  // Without a selection there is nothing to extract.
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(chooseConfirmed("MSGID_REC_EXTRACT_RANGE"));
  ASSERT_TRUE(heard("MSGID_NO_SELECTION"));
  EXPECT_FALSE(m_vocamor.root.exists(kMemoFolder + kSecondRecord));
  ASSERT_GE(playOnTo(leaveMenu(), 5000), 5000);

  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(choose("MSGID_REC_SEL_BEGIN"));
  ASSERT_TRUE(heard("MSGID_REC_SEL_BEGIN_SET"));
  const int begin = leaveMenu();
  ASSERT_GE(begin, 0);
  ASSERT_GE(playOnTo(begin, begin + 6000), begin + 6000);
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(choose("MSGID_REC_SEL_END"));
  ASSERT_TRUE(heard("MSGID_REC_SEL_END_SET"));
  const int end = leaveMenu();
  ASSERT_GT(end, begin);

  // The selection's frames become a recording of their own, numbered next in the folder; the
  // menu stays open, so nothing plays while the files are looked at.
  ASSERT_TRUE(openMenu());
  ASSERT_TRUE(chooseConfirmed("MSGID_REC_EXTRACT_RANGE"));
  ASSERT_TRUE(heard("MSGID_DONE"));
  ASSERT_TRUE(heard("MSGID_FILENUMBER"));
  ASSERT_TRUE(atHostPace());
  ASSERT_TRUE(m_vocamor.root.exists(kMemoFolder + kSecondRecord));
  const std::string extract = bytesOf(kMemoFolder + kSecondRecord);
  ASSERT_GT(extract.size(), kEditorHeader.size());
  EXPECT_EQ(extract.compare(0, kEditorHeader.size(), kEditorHeader), 0);
  const size_t found = original.find(extract.substr(kEditorHeader.size()));
  ASSERT_NE(found, std::string::npos) << "not frames of the recording";
  EXPECT_EQ((found - kEditorHeader.size()) % kFrameBytes, 0u);
  EXPECT_NEAR(static_cast<double>((found - kEditorHeader.size()) / kFrameBytes), static_cast<double>(frameAt(begin)), 1.0);
  EXPECT_NEAR(probedSeconds(hostPath(kMemoFolder + kSecondRecord)), (end - begin) / 1000.0,
              kFrameSeconds + kProbeSlack);
  EXPECT_TRUE(decodesCleanly(hostPath(kMemoFolder + kSecondRecord)));
  EXPECT_TRUE(bytesOf(file) == original) << "extracting changed the recording";
  ASSERT_TRUE(atTestPace());

  // The recording is copied into the first free export folder of the card.
  ASSERT_TRUE(chooseConfirmed("MSGID_EXPORT_ONE"));
  ASSERT_TRUE(heard("MSGID_DONE"));
  ASSERT_TRUE(heard("MSGID_FOLDER"));
  ASSERT_TRUE(heard("MSGID_NUMBER"));
  EXPECT_GE(leaveMenu(), 0);
  EXPECT_TRUE(bytesOf("/External Card/RECORDS1/" + kEditorFirstRecord) == original);
  EXPECT_FALSE(m_vocamor.root.exists("/External Card/RECORDS1/" + kSecondRecord));
}
