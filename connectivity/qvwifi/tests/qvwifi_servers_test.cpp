// The import of online library servers from the removable media: the memory card before a USB
// disk, a refusal, and no medium at all.
#include "app/keyboard/kbd.h"
#include "connectivity/qvwifi/qvwifi.h"
#include "storage/kvradb/tests/db_probe.h"
#include "storage/media/tests/media_fixture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <chrono>
#include <future>

namespace {

class cServerImportTest : public cMediaTest {
protected:
  cServerImportTest()
  {
    known({"SETTINGSINI_IMP", "WILLBE", "CONFIRM_PLEASE", "NO_EXTERNAL_CARD", "DONE", "ERROR"});
    kbd_init();
    m_probe.run("DELETE FROM inet_libraries");
  }
  // The next test's device root gets its own database.
  ~cServerImportTest() override { cCompexDbWrapper::getInstance()->release(); }

  // Runs the import, answers its confirmation with `answer` and gives its result.
  int import(uint16_t answer)
  {
    auto run = std::async(std::launch::async, [] { return onlineSettingsImport(0, nullptr) ? 1 : 0; });
    if (!m_reader.waitForLine("MSGID_CONFIRM_PLEASE ")) return -1;
    m_keys.press(answer);
    m_keys.release();
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return -1;
    return run.get();
  }

  int libraries()
  {
    return m_probe.queryInt("SELECT COUNT(*) FROM inet_libraries WHERE server_address = 'http://lib.example'");
  }

  const std::string m_servers = "[Common]\nONLINE_SERVICE_SETTING_TOTAL=1\n[OnlineServiceSetting]\n"
                                "SERVER_NAME=Lib\nSERVER_ADDRESS=http://lib.example\n";
  // Opened after the program's connection, which lays the tables down.
  cCompexDbWrapper* m_wrapper = cCompexDbWrapper::getInstance();
  cDbProbe m_probe{m_root};
  cScriptedKeys m_keys;
  cTranscriptReader m_reader{m_transcript};
};

TEST_F(cServerImportTest, NoMediumSaysSoAndLeavesTheMenu)
{
  EXPECT_EQ(import(KBD_BIT_PLAY), 0);
  EXPECT_EQ(spoken().back(), "NO_EXTERNAL_CARD");
}

TEST_F(cServerImportTest, UsbDiskServesWhenThereIsNoCardAndARefusalImportsNothing)
{
  m_board.storage().insertUsbDisk(L"Stick");
  m_root.writeFile("/Stick/OnlineSetting.ini", m_servers);
  EXPECT_EQ(import(KBD_BIT_STOP), 1);
  EXPECT_EQ(libraries(), 0);
  EXPECT_EQ(import(KBD_BIT_PLAY), 1);
  EXPECT_EQ(spoken().back(), "DONE");
  EXPECT_EQ(libraries(), 1);
}

TEST_F(cServerImportTest, TheCardComesFirstEvenWithoutTheFile)
{
  m_board.storage().insertUsbDisk(L"Stick");
  m_root.writeFile("/Stick/OnlineSetting.ini", m_servers);
  m_board.storage().insertCard();
  EXPECT_EQ(import(KBD_BIT_PLAY), 1);
  EXPECT_EQ(spoken().back(), "ERROR");
  EXPECT_EQ(libraries(), 0);

  m_root.writeFile("/External Card/OnlineSetting.ini", m_servers);
  EXPECT_EQ(import(KBD_BIT_PLAY), 1);
  EXPECT_EQ(spoken().back(), "DONE");
  EXPECT_EQ(libraries(), 1);
}

}  // namespace
