// Laying a device root from the build's image: program files copied over older copies, the
// user's content kept, the voice description laid, and no root laid without an image.
#include "resources/tests/run_command.h"

#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The image holds one file directly in bin and one in a subfolder, under a folder with a blank in
// its name, so the script must copy recursively and quote its paths. The device folder is not
// created here.
class LayDeviceRoot : public ::testing::Test {
protected:
  LayDeviceRoot()
  {
    m_folder.writeFile("/build/image/Internal Card/bin/msg2025.db", "new messages");
    m_folder.writeFile("/build/image/Internal Card/bin/sounds/beep.wav", "beep");
  }

  // Runs the script on the device folder "/device", with the image folder when one is given.
  int lay(const std::string& image, const std::vector<std::string>& env = {"VOCAMOR_BUILD_DIR"})
  {
    std::vector<std::string> argv = {"bash", build_paths::buildPath("LAY_DEVICE_ROOT_SCRIPT"), m_folder.hostPath("/device")};
    // Without an image the script gets the device folder as its only argument and has to find the
    // image through VOCAMOR_BUILD_DIR.
    if (!image.empty())
      argv.push_back(m_folder.hostPath(image));
    return runCommand(argv, env);
  }

  cTempDeviceRoot m_folder;
};

TEST_F(LayDeviceRoot, CopiesTheImageAndLaysTheStorageRootsAndVoice)
{
  ASSERT_EQ(lay("/build/image"), 0);

  EXPECT_EQ(m_folder.readFile("/device/Internal Card/bin/msg2025.db"), "new messages");
  EXPECT_EQ(m_folder.readFile("/device/Internal Card/bin/sounds/beep.wav"), "beep");
  // None of these folders is in the image, so the script has to make them itself; the same goes
  // for the voice description below.
  for (const char* folder : {"/device/Internal Card/RUNTIME", "/device/External Card", "/device/Windows"})
    EXPECT_TRUE(m_folder.exists(folder)) << folder;
  EXPECT_NE(m_folder.readFile("/device/Internal Card/Voices/RHVoice-M1/voice.info"), "");
}

// Only msg2025.db exists on both sides and must be replaced. The other three files have no
// counterpart in the image, so a script that cleared the device folder before copying would fail
// here.
TEST_F(LayDeviceRoot, ReplacesProgramFilesAndKeepsTheUsersContent)
{
  m_folder.writeFile("/device/Internal Card/bin/msg2025.db", "old messages");
  m_folder.writeFile("/device/Internal Card/RUNTIME/books2.db", "positions");
  m_folder.writeFile("/device/External Card/Books/chapter1.mp3", "a book");
  m_folder.writeFile("/device/Windows/registry.ini", "[key]");

  ASSERT_EQ(lay("/build/image"), 0);

  EXPECT_EQ(m_folder.readFile("/device/Internal Card/bin/msg2025.db"), "new messages");
  EXPECT_EQ(m_folder.readFile("/device/Internal Card/RUNTIME/books2.db"), "positions");
  EXPECT_EQ(m_folder.readFile("/device/External Card/Books/chapter1.mp3"), "a book");
  EXPECT_EQ(m_folder.readFile("/device/Windows/registry.ini"), "[key]");
}

// The variable names the build folder, not the image: "/build" leads to "/build/image".
TEST_F(LayDeviceRoot, TheDefaultImageIsThatOfTheBuildFolder)
{
  ASSERT_EQ(lay("", {"VOCAMOR_BUILD_DIR=" + m_folder.hostPath("/build")}), 0);

  EXPECT_EQ(m_folder.readFile("/device/Internal Card/bin/msg2025.db"), "new messages");
}

// Covers both ways to an absent image, named outright and derived from the build folder. The
// device folder must not appear at all, so the script has to look for the image before it creates
// anything.
TEST_F(LayDeviceRoot, NoImageLaysNothing)
{
  EXPECT_NE(lay("/no-image"), 0);
  EXPECT_NE(lay("", {"VOCAMOR_BUILD_DIR=" + m_folder.hostPath("/no-build")}), 0);

  EXPECT_FALSE(m_folder.exists("/device"));
}

}  // namespace
