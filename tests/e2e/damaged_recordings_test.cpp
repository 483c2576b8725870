// Recordings a power cut left empty or cut short, as the player mode meets them: each is named
// as a file that cannot be played and passed over, and the player goes on to the next one.
#include "radio/mp3rec/device_recording_header.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace e2e_steps;

const std::string kDamagedMemoFolder = kRecords + "Короткие заметки/";

// A recording as the device makes them: its header, then three seconds of MP3 frames.
std::string deviceRecordingBytes(cVocamorProcess& vocamor)
{
  const std::string made = vocamor.root.root() + "/made.mp3";
  const bool encoded = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2", "-c:a", "libshine",
                                   "-b:a", "64k", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3", made});
  EXPECT_TRUE(encoded) << "ffmpeg could not make a recording";
  const std::string header(reinterpret_cast<const char*>(kDeviceRecordingHeader.data()),
                           kDeviceRecordingHeader.size());
  const std::string bytes = header + vocamor.root.readFile("/made.mp3");
  vocamor.root.remove("/made.mp3");
  return bytes;
}

TEST(DamagedRecordings, EmptyAndCutRecordingsAreNamedAndPassedOverAndTheNextOnePlays)
{
  cVocamorProcess vocamor;
  const std::string good = deviceRecordingBytes(vocamor);
  // What a power cut leaves: a file never written, and one whose header alone was written.
  vocamor.root.writeFile(kDamagedMemoFolder + "Запись 00001.mp3", "");
  vocamor.root.writeFile(kDamagedMemoFolder + "Запись 00002.mp3", good.substr(0, kDeviceRecordingHeader.size()));
  vocamor.root.writeFile(kDamagedMemoFolder + "Запись 00003.mp3", good);
  ASSERT_TRUE(vocamor.setSetting("last_internal_rectype", 0));
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 1}, {"mp3_pass_by", 2}}, "MSGID_MODE_PLAYER"));

  ASSERT_TRUE(vocamor.tap("play"));
  // The name is said as the player says file names: its digits as words.
  for (const char* number : {"ноль ноль ноль ноль один точка", "ноль ноль ноль ноль два точка"}) {
    SCOPED_TRACE(number);
    ASSERT_NE(vocamor.spoken("MSGID_ERROR "), "");
    ASSERT_TRUE(vocamor.speaks({"MSGID_FILE "}));
    const std::string name = vocamor.nextSpokenText();
    EXPECT_NE(name.find("Запись"), std::string::npos) << name;
    EXPECT_NE(name.find(number), std::string::npos) << name;
  }
  EXPECT_NE(vocamor.spoken("file " + kDamagedMemoFolder + "Запись 00003.mp3 from 0 ms"), "")
      << "the player went on to the good recording";
  ASSERT_TRUE(vocamor.tap("stop"));
  EXPECT_NE(vocamor.spoken("MSGID_STOP"), "");
}

}  // namespace
