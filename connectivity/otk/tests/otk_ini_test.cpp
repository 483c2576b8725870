// otk.ini: the file written with the defaults on a card without one, the values a file gives
// (the [wifi] section only when it holds a key, names of security and encryption), the switch
// that disables the test, and the test network that does not fit the module's record.
#include "connectivity/otk/otk_card.h"
#include "connectivity/otk/otk_ini.h"
#include "connectivity/otk/otk_test.h"
#include "connectivity/otk/tests/otk_fixture.h"

#include <gtest/gtest.h>

using namespace otk_test;

namespace {

// Puts an OTK folder on a simulated external card, writes an otk.ini where the case needs one, and
// checks what the loader makes of it. load() goes through otkIniLoad alone, while the
// parameterized card tests call otkPrepare, which also answers whether the test may run and fills
// the module's network record. The card must be inserted before either call, and the defaults have
// to be in the OtkIni first, because a key absent from the file leaves its field as it was.
class OtkIniFile : public cOtkTest {
protected:
  OtkIni load(eOtkIniLoad expected)
  {
    OtkIni ini;
    OtkDefaultTestNet(ini.net);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // OtkIni cannot do.
    EXPECT_EQ(otkIniLoad(ini), expected);
    return ini;
  }
};

}  // namespace

TEST_F(OtkIniFile, MissingFileIsWrittenWithTheDefaults)
{
  insertTestCard();
  // The first load must report a created file and the second one, further down, a loaded file, so
  // the pair shows that the written file can be parsed again.
  const OtkIni ini = load(eOtkIniCreated);

  EXPECT_EQ(ini.soundVolume1, 24u);
  EXPECT_EQ(ini.soundVolume2, 24u);
  EXPECT_EQ(ini.net.ssid, "dlink");
  EXPECT_EQ(ini.net.key, "brindleho7315");
  const std::string text = m_root.readFile(kOtkIniPath);
  // rfind with position 0 can match only at the very start, so this is a "begins with" check for
  // the three signature bytes.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "saved without the UTF-8 signature";
  // Entries that span a line break tie two neighbouring lines together, such as a comment to the
  // value under it or a section header to its first key. The order of the entries among themselves
  // is not checked.
  const char* const lines[] = {"# Громкость сразу после загрузки OS: sound_volume1\nsound_volume1 = 24",
                               "# Громкость, начиная с теста клавиатуры: sound_volume2\nsound_volume2 = 24",
                               "ssid = dlink",
                               "key = brindleho7315",
                               "encrypt = NOT SET",
                               "security = NOT SET",
                               "usbfile_to_play = 1.MP3",
                               "otk_disabled = false",
                               "[battery_test]\nlogfile = "};
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;

  // Read back, the file gives the same test: "NOT SET" leaves security and encryption open.
  const OtkIni again = load(eOtkIniLoaded);
  EXPECT_EQ(again.net.ssid, "dlink");
  // -1 is the value for "left open"; a recognized name gives a number instead, as in
  // FileValuesReplaceTheDefaults.
  EXPECT_EQ(again.net.security, -1);
  EXPECT_EQ(again.net.encrypt, -1);
  EXPECT_EQ(again.usbFileToPlay, "1.MP3");
  EXPECT_FALSE(otkIniDisabled(again));
}

TEST_F(OtkIniFile, BuiltInNetworkComesFromTheSettings)
{
  insertTestCard();
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // Inside an edit, so that the store of the following tests keeps its defaults.
  ASSERT_TRUE(settings->beginParameterEdit());
  settings->setValue("otk_wifi_ssid", "line7");
  settings->setValue("otk_wifi_key", "other-key-1");
  load(eOtkIniCreated);
  // The edit is cancelled only after load(), because OtkDefaultTestNet has to see the pending
  // values. The file on the card keeps them, so it can be read afterwards.
  settings->cancelParameterEdit();
  const std::string text = m_root.readFile(kOtkIniPath);
  EXPECT_NE(text.find("ssid = line7"), std::string::npos);
  EXPECT_NE(text.find("key = other-key-1"), std::string::npos);
}

TEST_F(OtkIniFile, FileValuesReplaceTheDefaults)
{
  insertTestCard();
  // The keys stand here without blanks around the equals sign, while the written default file has
  // them, so both spellings have to parse.
  m_root.writeFile(kOtkIniPath, "[common]\nsound_volume1=7\nsound_volume2=99\notk_disabled=false\n"
                                "[wifi]\nssid=factory\nkey=secret123\nsecurity=WPA2-PSK\nencrypt=aes\n"
                                "[usb_test]\nusbfile_to_play=/test.mp3\n[battery_test]\nlogfile=bat.csv\n");
  const OtkIni ini = load(eOtkIniLoaded);
  EXPECT_EQ(ini.soundVolume1, 7u);
  // 99 is rejected and not clamped: the default 24 stays.
  EXPECT_EQ(ini.soundVolume2, 24u) << "a volume above the codec's range";
  EXPECT_EQ(ini.net.ssid, "factory");
  EXPECT_EQ(ini.net.key, "secret123");
  // Names become numbers on loading: WPA2-PSK gives 6, and aes, in lower case here, gives 3.
  EXPECT_EQ(ini.net.security, 6);
  EXPECT_EQ(ini.net.encrypt, 3);
  EXPECT_EQ(ini.usbFileToPlay, "/test.mp3");
  EXPECT_EQ(ini.batteryLogFile, "bat.csv");
}

TEST_F(OtkIniFile, EmptyWifiSectionKeepsTheBuiltInNetwork)
{
  insertTestCard();
  // The [wifi] header is followed at once by another section. The network from load() must survive
  // that, and the volume after it must still be read.
  m_root.writeFile(kOtkIniPath, "[wifi]\n[common]\nsound_volume1=3\n");
  const OtkIni ini = load(eOtkIniLoaded);
  EXPECT_EQ(ini.net.ssid, "dlink");
  EXPECT_EQ(ini.net.key, "brindleho7315");
  EXPECT_EQ(ini.soundVolume1, 3u);
}

TEST_F(OtkIniFile, Utf16FileIsRead)
{
  insertTestCard();
  const std::string ascii = "[wifi]\r\nssid=wide\r\n";
  std::string bytes = "\xFF\xFE";
  // Builds UTF-16 little-endian: after the FF FE mark each ASCII character is followed by a zero
  // byte. The braces matter, since std::string(c, '\0') would mean c copies of the zero byte.
  for (char c : ascii) bytes += std::string{c, '\0'};
  m_root.writeFile(kOtkIniPath, bytes);
  EXPECT_EQ(load(eOtkIniLoaded).net.ssid, "wide");
}

namespace {

// The value is pasted raw behind "otk_disabled="; runs is the answer expected from otkPrepare, so
// it is the opposite of "disabled".
struct sDisabledCase {
  const char* name;
  const char* value;
  bool runs;
};

class OtkIniDisabled : public cOtkTest, public ::testing::WithParamInterface<sDisabledCase> {};

}  // namespace

TEST_P(OtkIniDisabled, OnlyExactlyTrueStopsTheTest)
{
  insertTestCard();
  m_root.writeFile(kOtkIniPath, std::string("[common]\notk_disabled=") + GetParam().value + "\n");
  OtkIni ini;
  WifiNetConfig network{};
  EXPECT_EQ(otkPrepare(ini, network), GetParam().runs);
  // The setting must read 9 in the disabled case too. The fallback passed here is 0, so a missing
  // setting cannot pass for it.
  EXPECT_EQ(cSettingsRuntime::getInstance(true)->getInt("rate_aloud", 0), 9);
  if (GetParam().runs) {
    // The record keeps the SSID as bytes with a separate length, so the string is built from both
    // and needs no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(network.ssid), network.ssidLength), "dlink");
  }
}

INSTANTIATE_TEST_SUITE_P(OtkValues, OtkIniDisabled,
                         ::testing::Values(sDisabledCase{"Lower", "true", false}, sDisabledCase{"Capital", "True", true},
                                           sDisabledCase{"QuotedBlank", "\"true \"", true},
                                           sDisabledCase{"False", "false", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets the field directly, without a file or parser, so "true " reaches the comparison with its
// blank intact.
TEST(OtkIniSwitch, DisablesOnlyOnExactlyTrue)
{
  const std::pair<const char*, bool> cases[] = {{"true", true}, {"True", false}, {"true ", false}, {"false", false}, {"", false}};
  for (const auto& [value, disabled] : cases) {
    OtkIni ini;
    ini.otkDisabled = value;
    EXPECT_EQ(otkIniDisabled(ini), disabled) << '"' << value << '"';
  }
}

TEST_F(OtkIniFile, ReflashCardRunsNoTestAndWritesNoFile)
{
  insertTestCard();
  m_root.writeFile("/External Card/OTK/esp32flash", "");
  OtkIni ini;
  WifiNetConfig network{};
  EXPECT_FALSE(otkPrepare(ini, network));
  // In contrast to a card that merely lacks otk.ini, the marker file keeps the defaults from being
  // written.
  EXPECT_FALSE(m_root.exists(kOtkIniPath));
  EXPECT_EQ(_TestOtk(), 0);
  EXPECT_TRUE(spoken().empty());
}

namespace {

struct sNetworkCase {
  const char* name;
  size_t ssidBytes;
  size_t keyBytes;
  bool fits;
};

class OtkIniNetwork : public cOtkTest, public ::testing::WithParamInterface<sNetworkCase> {};

}  // namespace

TEST_P(OtkIniNetwork, NetworkThatDoesNotFitTheModuleIsAnError)
{
  insertTestCard();
  m_root.writeFile(kOtkIniPath, "[wifi]\nssid=" + std::string(GetParam().ssidBytes, 's') +
                                    "\nkey=" + std::string(GetParam().keyBytes, 'k') + "\n");
  OtkIni ini;
  WifiNetConfig network{};
  EXPECT_EQ(otkPrepare(ini, network), GetParam().fits);
  // heard() keeps the words of a spoken text entry, where spoken() would give only "text". A
  // network that fits must leave the transcript empty.
  EXPECT_EQ(spoken_test::cSpokenTest::heard(), GetParam().fits ? Ids{} : Ids{kNetworkErrorHeard});
  if (GetParam().fits) {
    EXPECT_EQ(network.ssidLength, GetParam().ssidBytes);
  }
}

// Each failing case exceeds one limit by a single byte, 33 over 32 for the SSID or 65 over 64 for
// the key, and keeps the other value well inside.
INSTANTIATE_TEST_SUITE_P(OtkLimits, OtkIniNetwork,
                         ::testing::Values(sNetworkCase{"AtTheLimits", 32, 64, true},
                                           sNetworkCase{"LongSsid", 33, 8, false},
                                           sNetworkCase{"LongKey", 5, 65, false}),
                         [](const auto& info) { return std::string(info.param.name); });
