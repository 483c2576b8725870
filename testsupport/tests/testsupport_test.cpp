/*
 * Exercises four test helpers through the platform calls they serve: device path mapping, logging,
 * a transcript file and the sound hooks. Three of the tests hold the helper in an inner block,
 * then check after the block that its effect ended with it.
 */
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"

#include "platform/devroot/devroot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

TEST(TempDeviceRoot, LaysTheStorageRootsAndMapsDevicePaths)
{
  // Declared outside the block because the path is still needed once root is destroyed.
  std::string host;
  {
    cTempDeviceRoot root;
    host = root.root();
    EXPECT_TRUE(root.exists("/Internal Card/RUNTIME"));
    EXPECT_TRUE(root.exists("\\External Card"));
    EXPECT_EQ(devroot_host_path("/Internal Card/RUNTIME/x.db"), host + "/Internal Card/RUNTIME/x.db");
    root.writeFile("/External Card/Books/a.txt", "abc");
    EXPECT_EQ(root.readFile("\\External Card\\Books\\a.txt"), "abc");
    root.remove("/External Card");
    EXPECT_FALSE(root.exists("/External Card/Books/a.txt"));
  }
  EXPECT_FALSE(std::filesystem::exists(host));
}

TEST(LogCapture, SeesLinesAboveTheOldThresholdAndRestoresIt)
{
  sdlog_set_level(eLevelAlways);
  {
    cLogCapture capture;
    sdlog_debug("%s: value %d", "probe", 7);
    // Fails on purpose: the checks below run only if a failed assert logs and returns.
    SDLOG_ASSERT(1 + 1 == 3);
    EXPECT_TRUE(capture.contains("probe: value 7"));
    EXPECT_EQ(capture.count("SDLOG_ASSERT failed at "), 1u);
    EXPECT_TRUE(capture.contains("'1 + 1 == 3'"));
  }
  EXPECT_EQ(sdlog_get_level(), eLevelAlways);
}

TEST(TranscriptReader, WaitsForALineWrittenLaterAndGivesUpAtTheBound)
{
  cTempDeviceRoot root;
  const std::string path = root.hostPath("/transcript.txt");
  // The delay lets the first wait normally begin before the line exists; its ten seconds are only
  // an upper bound.
  std::thread writer([path] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ofstream out(path, std::ios::app);
    out << "msg MSGID_HELLO\n" << "text second\n";
  });
  cTranscriptReader reader(path);
  EXPECT_TRUE(reader.waitForLine("MSGID_HELLO", std::chrono::seconds(10)));
  writer.join();
  EXPECT_TRUE(reader.waitForLine("second", std::chrono::seconds(1)));
  // MSGID_HELLO was consumed by the first wait, and a wait looks only at later lines, so this one
  // times out.
  EXPECT_FALSE(reader.waitForLine("MSGID_HELLO", std::chrono::milliseconds(100)));
  EXPECT_EQ(reader.consumed().size(), 2u);
}

TEST(SoundHookRecorder, RecordsRequestsInOrderAndRestoresTheFallback)
{
  {
    cSoundHookRecorder recorder;
    sound_hook_say("MSGID_DB_ERROR", false);
    sound_hook_signal(4);
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"say MSGID_DB_ERROR", "signal 4"}));
  }
  // With the recorder gone, a say request ends up in the log, where this capture finds it.
  cLogCapture capture;
  sound_hook_say("MSGID_LOW_BAT", true);
  EXPECT_TRUE(capture.contains("MSGID_LOW_BAT"));
}
