// The USB step against a scripted board whose USB disk can be plugged in while the step asks for
// it: the operator may decline, a disk that appears is used, and the test file is played for
// three seconds or, when it is missing, bad or outside the disk, the file error is said.
#include "connectivity/otk/otk_usb_test.h"
#include "connectivity/otk/tests/otk_fixture.h"
#include "platform/bass/tests/bass_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace otk_test;

namespace {

std::atomic<bool> g_diskPlugged{false};

class OtkUsbStep : public cOtkTest {
protected:
  OtkUsbStep()
  {
    g_diskPlugged = false;
    m_root.makeDir("/USB Disk");
    m_calls.user_GetUSBDisk = [](char* buffer, int size) {
      if (!g_diskPlugged) return 0;
      std::strncpy(buffer, "USB Disk", size_t(size));
      return 1;
    };
  }

  // A five-second MP3 at a device path, longer than the step plays.
  void mp3(const std::string& devicePath)
  {
    m_root.makeDir(devicePath.substr(0, devicePath.rfind('/')));
    bass_test::makeTone(host(devicePath), 5, 22050, 1, "-b:a 32k");
  }

  // The files the player started, as "file <path> from <ms> ms".
  std::vector<std::string> played()
  {
    std::vector<std::string> files;
    for (const std::string& line : m_reader.allLines()) {
      if (line.rfind("file ", 0) == 0) files.push_back(line);
    }
    return files;
  }
};

}  // namespace

TEST_F(OtkUsbStep, WithoutADiskTheOperatorMayDecline)
{
  mp3("/USB Disk/1.MP3");
  auto result = run([] { return int(otkUsbTest("1.MP3")); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  EXPECT_EQ(spoken(), (Ids{"USB_MEDIA_OFF", "CONFIRM_PLEASE", "CANCELLED_1"}));
}

TEST_F(OtkUsbStep, ADiskPluggedInBeforeConfirmingIsPlayed)
{
  mp3("/USB Disk/1.MP3");
  auto result = run([] { return int(otkUsbTest("1.MP3")); });
  // Confirming without a disk only asks again.
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  ASSERT_TRUE(heard("USB_MEDIA_OFF"));
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  g_diskPlugged = true;
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(played(), std::vector<std::string>{"file /USB Disk/1.MP3 from 0 ms"});
}

namespace {

struct sFileCase {
  const char* name;
  const char* iniName;    // usbfile_to_play
  const char* onDisk;     // the MP3 put on the device (nullptr: none)
  const char* garbage;    // a file that is no audio (nullptr: none)
  bool passed;
  const char* playedPath; // nullptr: nothing played
};

class OtkUsbFile : public OtkUsbStep, public ::testing::WithParamInterface<sFileCase> {};

}  // namespace

TEST_P(OtkUsbFile, PlaysTheFileOrSaysTheFileError)
{
  const sFileCase& c = GetParam();
  if (c.onDisk != nullptr) mp3(c.onDisk);
  if (c.garbage != nullptr) m_root.writeFile(c.garbage, std::string(4096, 'x'));
  g_diskPlugged = true;

  EXPECT_EQ(otkUsbTest(c.iniName), c.passed);

  const std::vector<std::string> files = played();
  if (c.playedPath != nullptr)
    EXPECT_EQ(files, std::vector<std::string>{std::string("file ") + c.playedPath + " from 0 ms"});
  else
    EXPECT_TRUE(files.empty()) << ::testing::PrintToString(files);
  const Ids said = spoken();
  const Ids fileError = {"FILEERR_EXT", "ERROR"};
  if (c.passed)
    EXPECT_EQ(said, Ids{"file"}) << ::testing::PrintToString(said);
  else
    EXPECT_EQ(Ids(said.end() - std::min(said.size(), fileError.size()), said.end()), fileError)
        << ::testing::PrintToString(said);
}

INSTANTIATE_TEST_SUITE_P(
    OtkUsb, OtkUsbFile,
    ::testing::Values(
        sFileCase{"ThePlainName", "1.MP3", "/USB Disk/1.MP3", nullptr, true, "/USB Disk/1.MP3"},
        sFileCase{"LeadingSlashesDropped", "//\\1.MP3", "/USB Disk/1.MP3", nullptr, true, "/USB Disk/1.MP3"},
        sFileCase{"AFolderOnTheDisk", "music/2.mp3", "/USB Disk/music/2.mp3", nullptr, true, "/USB Disk/music/2.mp3"},
        sFileCase{"MissingFile", "1.MP3", "/USB Disk/other.mp3", nullptr, false, nullptr},
        sFileCase{"NoAudioInTheFile", "1.MP3", nullptr, "/USB Disk/1.MP3", false, nullptr},
        // A file beside the disk would play if the name could leave it.
        sFileCase{"ParentFolderRefused", "../1.MP3", "/1.MP3", nullptr, false, nullptr},
        sFileCase{"ParentFolderInsideRefused", "music/../../1.MP3", "/1.MP3", nullptr, false, nullptr},
        sFileCase{"EmptyName", "", "/USB Disk/1.MP3", nullptr, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
