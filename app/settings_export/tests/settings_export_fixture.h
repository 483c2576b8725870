// What the export and import tests share: a device root with books2.db, the RUNTIME folders
// and a card, speech read back from the transcript (file-layer and database errors included),
// a scripted board behind the hardware bridge for the version text and serial, the wait-sound
// loop's events, the volume the codec was sent, and a device filled with one of everything.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/sound_hooks.h"
#include "app/menus/runtime_folders.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings_export/settings_export.h"
#include "app/settings_export/settings_progress.h"
#include "sound/volume/cSoundBridge.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/dbInternetStations.h"
#include "storage/kvradb/tests/db_test_sql.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace settings_export_test {

using spoken_test::Ids;

// The board's version text: board kind, version, checklist and the 13-character serial.
inline std::string g_boardVersion;

inline int fakeInit(void (*)(int, int), void (*)(int, const char*), int) { return 1; }
inline int fakeDeinit() { return 1; }
inline int fakeGetver(char* buffer, int size)
{
  std::snprintf(buffer, size_t(size), "%s", g_boardVersion.c_str());
  return 1;
}
inline void fakeHardware(short* board, short* firmware)
{
  *board = 320;
  *firmware = 17;
}

// The codec side of the volume: what the sound layer sent.
class cVolumeRecorder : public cSoundBridge {
public:
  void setVolumeBytes(std::uint8_t speaker, std::uint8_t) override
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sent.push_back(speaker);
  }
  void UpdateVolumeRegisters() override {}
  bool audioSelectRecord(int) override { return true; }
  bool audioIsLineInJack() override { return false; }
  bool audioSetPassThrough(bool) override { return true; }
  bool audioSetEq(const std::uint8_t*, bool) override { return true; }

  std::vector<int> sent()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sent;
  }

private:
  std::mutex m_lock;
  std::vector<int> m_sent;
};

class cSettingsExportTest : public menu_test::cMenuTest {
protected:
  static constexpr const char* kSerialVersion = "320.0001.0042.ABCDEFGHIJKLM";
  static constexpr const char* kUnsetVersion = "320.0001.0042.9999999999999";
  static constexpr const char* kFoundLabels = "/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND";
  static constexpr const char* kFavLabels = "/Internal Card/RUNTIME/FMRADIO/LABELS/FAV";
  static constexpr const char* kCardFound = "/External Card/KVRA settings/LABELS/FOUND";
  static constexpr const char* kCardFav = "/External Card/KVRA settings/LABELS/FAV";

  // A quiet loop keeps its percentage reports out of what the tests hear; only the tests of
  // the loop's method start from a store without "long_oper_method".
  explicit cSettingsExportTest(bool quietLoop = true)
  {
    g_boardVersion = kSerialVersion;
    m_calls = boardctl_library_calls();
    m_calls.user_init = fakeInit;
    m_calls.user_deinit = fakeDeinit;
    m_calls.user_getver = fakeGetver;
    m_calls.user_getHardware = fakeHardware;
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    m_previousSounds = sound_hooks_install(
        {[](const char* msgid, bool breakable) { SayMessageOrSignal(msgid, breakable); }, nullptr});
    sound_bridge_install(&m_volume);
    settings_progress_observe([this](const std::string& event) {
      std::lock_guard<std::mutex> lock(m_eventLock);
      m_events.push_back(event);
    });
    m_wrapper = cCompexDbWrapper::getInstance();
    EXPECT_NE(m_wrapper->getDatabase(), nullptr) << "books2.db did not open";
    createRuntimeFolders();
    if (quietLoop) settings().setValue("long_oper_method", "0");
    known({"SUCCESSFULLY", "ERROR", "SERIAL_NOTSET", "FILEERR_EXT", "BAD_XML_FILE", "UNKNOWN_SETTINGS",
           "VOICELBL_NOT_FOUND", "FILE", "OVERWRITE_SETTINGS", "COULD_NOT_IMPORT_METADATA", "DB_ERROR",
           "ERROR_EXPORT_BASIC_SETTINGS", "ERROR_EXPORT_WIFI_SETTINGS", "ERROR_EXPORT_INET_STATION_SETTINGS",
           "ERROR_EXPORT_INET_LIBS_SETTINGS", "ERROR_EXPORT_FM_FOUND_SETTINGS", "ERROR_EXPORT_FM_FAV_SETTINGS",
           "ERROR_IMPORT_BASIC_SETTINGS", "ERROR_IMPORT_WIFI_SETTINGS", "ERROR_IMPORT_INET_STATION_SETTINGS",
           "ERROR_IMPORT_INET_LIBS_SETTINGS", "ERROR_IMPORT_FM_FOUND_SETTINGS", "ERROR_IMPORT_FM_FAV_SETTINGS",
           "FILES_NOT_FOUND", "PATH_NOT_FOUND", "NO_EXTERNAL_CARD", "FILE_ACCESS_DENIED", "UNKNOWN_ERROR",
           "CARD_ERROR", "CANCELLED_1"});
  }

  ~cSettingsExportTest() override
  {
    settings_progress_observe(nullptr);
    sound_bridge_install(nullptr);
    sound_hooks_install(std::move(m_previousSounds));
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  void sql(const std::string& text, const DbParams& params = {}) { db_test::exec(m_wrapper->getDatabase(), text, params); }

  // Every row of a query, its first `columns` columns joined with "|".
  std::vector<std::string> rows(const std::string& query, int columns)
  {
    std::vector<std::string> out;
    Kompex::SQLiteStatement statement(m_wrapper->getDatabase());
    statement.Prepare(query.c_str());
    while (statement.FetchRow()) {
      std::string row;
      for (int column = 0; column < columns; ++column)
        row += (column ? "|" : "") + statement.GetColumnString(column);
      out.push_back(row);
    }
    return out;
  }

  // The stored row of a setting after a flush (as the menu does after an import), "<none>"
  // when there is none.
  std::string stored(const std::string& key)
  {
    settings().flush();
    return db_test::text(m_wrapper->getDatabase(), "SELECT [val] FROM [settings] WHERE [param]=?", {key});
  }

  // The wait-sound loop's events so far, then forgotten.
  std::vector<std::string> loopEvents()
  {
    std::lock_guard<std::mutex> lock(m_eventLock);
    std::vector<std::string> out;
    out.swap(m_events);
    return out;
  }

  // The plain texts spoken since the last call to spoken() or texts(), in order (UTF-8).
  std::vector<std::string> texts()
  {
    std::vector<std::string> out;
    for (const std::string& line : newLines()) {
      if (line.rfind("text ", 0) == 0) out.push_back(line.substr(5));
    }
    return out;
  }

  // A device with one of everything the export writes: settings, three networks (one bound to
  // its access point, one with codes no name exists for), stations, libraries, both FM lists
  // and their labels (station 3 of the found list has none).
  void fillDevice()
  {
    cSettingsRuntime& store = settings();
    store.setValue("rate_aloud", "9");
    store.setValue("control_mode", "0");
    store.setValue("alarm", "1234");
    store.setValue("loglevel", "4");
    store.flush();
    addNet("Home", "home secret", 6, 3, "", 0, 1700000300);
    addNet("Office", "office pass", 2, 2, "aa:bb:cc:dd:ee:ff", 1, 1700000200);
    addNet("Cafe", "cafe key", 3, 1, "11:22:33:44:55:66", 0, 1700000100);
    addNet("Odd", "odd key", 9, 7, "", 0, 1700000000);
    dbInternetStations* stations = dbInternetStations::getInstance();
    ASSERT_TRUE(stations->append_InternetStation("st-a", "https://a/high", "https://a/mid", "https://a/low", "agent A",
                                                 "Radio A & <B>", "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8",
                                                 false, true));
    ASSERT_TRUE(stations->append_InternetStation("st-b", "https://b/high", "", "", "", "Radio B", "", false, true));
    ASSERT_TRUE(cDbStorageRtm::getInstance()->setLibraryList(
        {{"http://lib.example.org", "1", "0", "Library", "reader", "lib password"},
         {"https://other.example.org:83", "0", "1", "Other", "", ""}}));
    sql("INSERT INTO [found_stations] ([number], [freq]) VALUES (1, 10170), (2, 8850), (3, 9000)");
    sql("INSERT INTO [fav_stations] ([number], [freq]) VALUES (5, 10440)");
    m_root.writeFile(std::string(kFoundLabels) + "/1.MP3", "label one");
    m_root.writeFile(std::string(kFoundLabels) + "/2.MP3", "label two");
    m_root.writeFile(std::string(kFavLabels) + "/5.MP3", "label five");
  }

  void addNet(const std::string& ssid, const std::string& key, int security, int encrypt, const std::string& mac,
              int bssidNeeded, int64_t lastConnected)
  {
    PrefferedNet net;
    net.ssid = ssid;
    net.key = key;
    net.security = security;
    net.encrypt = encrypt;
    net.mac_address = mac;
    net.bssid_needed = static_cast<uint8_t>(bssidNeeded);
    net.last_connected = lastConnected;
    ASSERT_TRUE(settings().addPrefferedNet(net, false));
  }

  // The settings file on the card.
  std::string exportedFile() { return m_root.readFile(SETTINGS_EXPORT_FILE); }

  // Writes a settings file made by hand.
  void writeSettingsFile(const std::string& xml) { m_root.writeFile(SETTINGS_EXPORT_FILE, xml); }

  cCompexDbWrapper* m_wrapper = nullptr;
  BoardCtlCalls m_calls{};
  SoundHooks m_previousSounds;
  cVolumeRecorder m_volume;
  cLogCapture m_log;
  std::mutex m_eventLock;
  std::vector<std::string> m_events;
};

// A settings file around the given content of `settings`.
inline std::string settingsFile(const std::string& content)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<player><meta><serial>QWERT</serial></meta><settings>" +
         content + "</settings></player>\n";
}

}  // namespace settings_export_test
