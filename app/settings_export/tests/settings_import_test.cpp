// The import: an export read back restores the device, each section replaces its list, the
// settings take effect at once, FM stations and labels are checked one by one, and a file that
// is missing or not a settings file changes nothing at all.
#include "app/settings_export/tests/settings_export_fixture.h"

#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/volume/sound_volume.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace settings_export_test;

namespace {

class cSettingsExportImportTest : public cSettingsExportTest {
protected:
  // What the device holds that the export and the import concern.
  struct DeviceState {
    // One "key=value" entry for each known setting, in table order.
    std::vector<std::string> settings;
    std::vector<std::string> nets;
    std::vector<std::string> stations;
    std::vector<std::string> libraries;
    std::vector<std::string> found;
    std::vector<std::string> fav;
    // One "folder/name:content" entry for each label, so a label whose content changed under the
    // same name also makes two states differ.
    std::vector<std::string> labels;

    // The defaulted comparison covers every member, so a field added to the state is compared
    // without further work.
    bool operator==(const DeviceState&) const = default;
  };

  DeviceState state()
  {
    // Pending settings are written out first, so that the values read below are the current ones.
    settings().flush();
    DeviceState s;
    // A setting never stored reads as the table's default, which the export writes for it.
    for (const KnownSetting& row : g_knownSettings) {
      const std::string value = stored(row.key);
      s.settings.push_back(std::string(row.key) + "=" + (value == "<none>" ? std::to_string(row.defaultValue) : value));
    }
    // Each row becomes one string with its columns joined by "|"; the last argument is the number
    // of columns selected and must follow any change to the query. The ordering makes two states
    // comparable.
    s.nets = rows("SELECT [ssid],[key],[security],[encrypt],[last_connected],[mac_address],[bssid_needed] "
                  "FROM [wifi_preffered] ORDER BY [last_connected] DESC",
                  7);
    // Stations marked as deleted stay in the table, so they are filtered out here.
    s.stations = rows("SELECT station_id, title, descr, high, medium, low, user_agent FROM [inet_stations6] "
                      "WHERE istation_deleted=0 ORDER BY no",
                      7);
    s.libraries = rows("SELECT [server_address],[service_type],[issued_type],[server_name],[user_name],[password] "
                       "FROM [inet_libraries] ORDER BY [server_address]",
                       6);
    s.found = rows("SELECT [number],[freq] FROM [found_stations] ORDER BY [number]", 2);
    s.fav = rows("SELECT [number],[freq] FROM [fav_stations] ORDER BY [number]", 2);
    for (const char* folder : {kFoundLabels, kFavLabels}) {
      for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath(folder))) {
        const std::string name = entry.path().filename().string();
        s.labels.push_back(std::string(folder) + "/" + name + ":" + m_root.readFile(std::string(folder) + "/" + name));
      }
    }
    // Directory order is unspecified, so the labels are sorted before states are compared.
    std::sort(s.labels.begin(), s.labels.end());
    return s;
  }

  // Replaces everything the export wrote by other content.
  void changeDevice()
  {
    for (const KnownSetting& row : g_knownSettings) settings().setValue(row.key, "77");
    settings().flush();
    // An ASSERT in a helper returns from the helper only; the calling test goes on. It also
    // requires the helper to return void.
    ASSERT_TRUE(settings().cleanPrefferedNets());
    addNet("Neighbour", "other", 0, 0, "", 0, 1);
    ASSERT_TRUE(dbInternetStations::getInstance()->remove_All());
    ASSERT_TRUE(dbInternetStations::getInstance()->append_InternetStation("st-z", "", "", "", "", "Z", "", false, true));
    ASSERT_TRUE(cDbStorageRtm::getInstance()->setLibraryList({{"http://z", "0", "0", "Z", "", ""}}));
    sql("DELETE FROM [found_stations]");
    sql("DELETE FROM [fav_stations]");
    // A station the export does not know, together with its label 9.MP3 below: both have to be
    // gone after the import.
    sql("INSERT INTO [found_stations] ([number], [freq]) VALUES (9, 9999)");
    m_root.remove(std::string(kFoundLabels) + "/1.MP3");
    m_root.writeFile(std::string(kFoundLabels) + "/9.MP3", "label nine");
    // The same name with other content, so the import has to overwrite the label and not merely
    // find it present.
    m_root.writeFile(std::string(kFavLabels) + "/5.MP3", "changed five");
  }
};

TEST_F(cSettingsExportImportTest, AnExportReadBackRestoresTheDevice)
{
  fillDevice();
  ASSERT_EQ(CSettingsExport().save(), 1);
  DeviceState expected = state();
  changeDevice();
  // Shows that the device really was changed; otherwise an import that did nothing would pass.
  ASSERT_NE(state(), expected);
  // What the export said and the events it sent are dropped here, so the checks below see the
  // import alone.
  spoken();
  loopEvents();

  EXPECT_EQ(CSettingsExport().load(), 1);
  EXPECT_EQ(spoken(), (Ids{"SUCCESSFULLY"}));
  const DeviceState restored = state();
  // The fields are compared one by one because the networks are meant to differ from the saved
  // state.
  EXPECT_EQ(restored.settings, expected.settings);
  EXPECT_EQ(restored.stations, expected.stations);
  EXPECT_EQ(restored.libraries, expected.libraries);
  EXPECT_EQ(restored.found, expected.found);
  EXPECT_EQ(restored.fav, expected.fav);
  EXPECT_EQ(restored.labels, expected.labels);
  // Networks come back with their security, key and time, but free of any access point.
  EXPECT_EQ(restored.nets, (std::vector<std::string>{"Home|home secret|6|3|1700000300||0",
                                                     "Office|office pass|2|2|1700000200||0",
                                                     "Cafe|cafe key|3|1|1700000100||0",
                                                     "Odd|odd key|-1|-1|1700000000||0"}));
  EXPECT_EQ(loopEvents(), (std::vector<std::string>{"method 0", "start", "percent 10", "percent 20", "percent 30",
                                                    "percent 40", "percent 50", "percent 60", "percent 70",
                                                    "percent 80", "percent 90", "percent 100", "stop", "end"}));
  for (const char* secret : {"home secret", "lib password"}) EXPECT_EQ(m_log.count(secret), 0u) << secret;
}

TEST_F(cSettingsExportImportTest, EmptyOrMissingSectionsLeaveTheirListsEmpty)
{
  // Covers the ways a section can be empty: self-closing with and without a count, and a pair of
  // tags with nothing between.
  const std::string empty = "<wifi_preffered count=\"0\"/><inet_stations count=\"0\"></inet_stations>"
                            "<inet_libraries/><found_stations/><fav_stations/>";
  // The second content has no list sections at all and must have the same effect: a missing
  // section empties its list. Importing a file with a few params therefore also clears networks,
  // stations, libraries and labels.
  for (const std::string& content : {empty, std::string()}) {
    // Filled again on each pass, so that there is something to clear.
    fillDevice();
    writeSettingsFile(settingsFile(content));
    EXPECT_EQ(CSettingsExport().load(), 1) << content;
    const DeviceState s = state();
    EXPECT_TRUE(s.nets.empty()) << content;
    EXPECT_TRUE(s.stations.empty()) << content;
    EXPECT_TRUE(s.libraries.empty()) << content;
    EXPECT_TRUE(s.found.empty()) << content;
    EXPECT_TRUE(s.fav.empty()) << content;
    EXPECT_TRUE(s.labels.empty()) << content;
  }
}

TEST_F(cSettingsExportImportTest, ParamsAreStoredAsReadAndUnknownOnesReported)
{
  // This key is not among the known settings but has a value on the device; the import must report
  // it and leave the 5 alone.
  settings().setValue("vacuum_tick", "5");
  settings().flush();
  // A value is stored as text without being parsed, as "99abc" shows. Keys are matched with their
  // case, so Rate_aloud is unknown and makes two together with vacuum_tick. A list's name used as
  // a key and an empty key are passed over without being counted. In the last param the second
  // db_key wins, so 42 goes to alarm and loglevel stays unset.
  writeSettingsFile(settingsFile(
      "<param><db_key>rate_mp3</db_key><val default=\"4\">99abc</val><description>x</description></param>"
      "<param><db_key>wifi_preffered</db_key><val>1</val><description>lists</description></param>"
      "<param><db_key>vacuum_tick</db_key><val>1</val><description>\xd0\xa2\xd0\xb8\xd0\xba</description></param>"
      "<param><db_key>Rate_aloud</db_key><val>3</val><description>case</description></param>"
      "<param><db_key></db_key><val>3</val></param>"
      "<param><val>1</val><db_key>loglevel</db_key><db_key>alarm</db_key><val>42</val><other>x</other></param>"));
  EXPECT_EQ(CSettingsExport().load(), 1);
  // Their count (two, feminine) and their descriptions, in one phrase.
  EXPECT_EQ(spoken(), (Ids{"UNKNOWN_SETTINGS", "2_2", "text", "silence", "text", "silence", "SUCCESSFULLY"}));
  EXPECT_EQ(stored("rate_mp3"), "99abc");
  EXPECT_EQ(stored("alarm"), "42");
  EXPECT_EQ(stored("loglevel"), "<none>");
  EXPECT_EQ(stored("vacuum_tick"), "5");
  EXPECT_EQ(stored("wifi_preffered"), "<none>");
  EXPECT_EQ(stored("Rate_aloud"), "<none>");
}

namespace {

// `count` params of keys the device does not know, each described by its number and `filler`.
std::string unknownParams(int count, const std::string& filler = "")
{
  std::string params;
  for (int i = 0; i < count; ++i) {
    // For i = 0 and no filler this gives the key old_key_0 with the description d0, which the
    // tests then look for in the speech and the log.
    params += "<param><db_key>old_key_" + std::to_string(i) + "</db_key><val>1</val><description>d" + std::to_string(i) +
              filler + "</description></param>";
  }
  return params;
}

}  // namespace

// A file of another program version with hundreds of unknown keys: their count is said and
// the first three named, in one phrase; every one is logged; the known ones are imported.
TEST_F(cSettingsExportImportTest, ManyUnknownSettingsAreCountedAndAFewNamed)
{
  writeSettingsFile(settingsFile(unknownParams(300) + "<param><db_key>rate_mp3</db_key><val>7</val></param>"));
  EXPECT_EQ(CSettingsExport().load(), 1);
  Ids said;
  // The qualified call reaches the base's list, whose items carry the spoken text, as in
  // "text:d0"; spoken() gives a bare "text", which would not show which settings were named.
  // Pauses are dropped because they are not the point here.
  for (const std::string& item : spoken_test::cSpokenTest::heard()) {
    if (item != "silence") said.push_back(item);
  }
  const Ids expected = {"UNKNOWN_SETTINGS", "300", "text:d0", "text:d1", "text:d2", "SUCCESSFULLY"};
  EXPECT_EQ(said, expected);
  EXPECT_EQ(stored("rate_mp3"), "7");
  EXPECT_EQ(stored("old_key_0"), "<none>");
  // Samples the first, a middle and the last entry: the limit of three applies to the speech and
  // not to the log.
  for (int i : {0, 150, 299})
    EXPECT_TRUE(m_log.contains("\xed\xe0\xf1\xf2\xf0\xee\xe9\xea\xe0 d" + std::to_string(i))) << i;
}

// Stop while the unknown settings are said ends the import before anything has changed: the
// settings, the volume, every list and every label stay as they were.
TEST_F(cSettingsExportImportTest, StopEndsTheImportWithNothingApplied)
{
  fillDevice();
  const DeviceState before = state();
  // Makes every description more than 1500 characters long, so the phrase is still being said when
  // Stop arrives.
  const std::string filler(1500, 'x');
  // Each part would leave a trace if it were applied: the volume and the reading rate would
  // change, the empty sections would clear their lists and favourite 8 would appear.
  writeSettingsFile(settingsFile(
      "<param><db_key>sound_volume</db_key><val>5</val></param><param><db_key>rate_aloud</db_key><val>3</val></param>" +
      unknownParams(300, " " + filler) + "<wifi_preffered/><inet_stations/><inet_libraries/><found_stations/>"
      "<fav_stations><freq db_id=\"8\">9000</freq></fav_stations>"));
  // The import runs beside the test, which has to press Stop while it speaks. Waiting for
  // UNKNOWN_SETTINGS makes sure the key falls into that phrase and not before it.
  auto result = run([] { return CSettingsExport().load(); });
  ASSERT_TRUE(heard("UNKNOWN_SETTINGS"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  EXPECT_EQ(spoken().back(), "CANCELLED_1");
  // This holds only while the unknown settings are announced before the first write; moving any
  // write ahead of the announcement breaks it.
  EXPECT_EQ(state(), before);
  // The volume is checked apart from the state, since it could be sent to the device without being
  // stored.
  EXPECT_TRUE(m_volume.sent().empty());
}

TEST_F(cSettingsExportImportTest, UnknownSettingIsNamedByItsDescription)
{
  writeSettingsFile(settingsFile(
      "<param><db_key>vacuum_tick</db_key><val>1</val><description>\xd0\xa2\xd0\xb8\xd0\xba</description></param>"));
  CSettingsExport().load();
  EXPECT_EQ(texts(), (std::vector<std::string>{"\xd0\xa2\xd0\xb8\xd0\xba"}));
}

TEST_F(cSettingsExportImportTest, ImportedSettingsTakeEffectAtOnce)
{
  // Most values lie outside their range to show that limiting applies to the effect and not to the
  // store: volume 99 acts as 24 but is stored as "99", scheme 7 acts as 3, narrator -3 as 0 and
  // sleep_after 10 as 15. The 5 for kb_clicks is taken over as it is.
  writeSettingsFile(settingsFile("<param><db_key>sound_volume</db_key><val>99</val></param>"
                                 "<param><db_key>aloud_scheme</db_key><val>7</val></param>"
                                 "<param><db_key>narrator_select</db_key><val>-3</val></param>"
                                 "<param><db_key>kb_clicks</db_key><val>5</val></param>"
                                 "<param><db_key>control_mode</db_key><val>0</val></param>"
                                 "<param><db_key>sleep_after</db_key><val>10</val></param>"));
  // Set to the opposite beforehand, so that the 0 found afterwards can only come from the import.
  g_simplified_control = 1;
  EXPECT_EQ(CSettingsExport().load(), 1);
  // The limited volume is expected to be sent twice; the unlimited 99 must not be sent at all.
  EXPECT_EQ(m_volume.sent(), (std::vector<int>{24, 24}));
  EXPECT_EQ(g_master_volume, 24);
  EXPECT_EQ(stored("sound_volume"), "99");
  EXPECT_EQ(g_aloud_scheme.load(), 3);
  EXPECT_EQ(g_narrator_select.load(), 0);
  EXPECT_EQ(g_key_clicks_on.load(), 5);
  EXPECT_EQ(g_simplified_control, 0);
  EXPECT_EQ(g_auto_sleep_time, 15);
}

TEST_F(cSettingsExportImportTest, FoundStationWithItsLabel)
{
  m_root.writeFile(std::string(kCardFound) + "/7.MP3", "label seven");
  // The device has no station 3 after the import, so this label must go; left behind, it would be
  // taken for the label of a later station 3.
  m_root.writeFile(std::string(kFoundLabels) + "/3.MP3", "stale");
  // Metadata of another device and version is no obstacle.
  writeSettingsFile(settingsFile("<found_stations dbname=\"x\" table=\"found_stations\" count=\"1\">"
                                 "<freq db_id=\"7\" voicelabel=\"7.MP3\">10170</freq></found_stations>"));
  EXPECT_EQ(CSettingsExport().load(), 1);
  EXPECT_EQ(rows("SELECT [number],[freq] FROM [found_stations]", 2), (std::vector<std::string>{"7|10170"}));
  EXPECT_EQ(m_root.readFile(std::string(kFoundLabels) + "/7.MP3"), "label seven");
  EXPECT_FALSE(m_root.exists(std::string(kFoundLabels) + "/3.MP3"));
}

TEST_F(cSettingsExportImportTest, StationsThatCannotBeImportedAreSaidAndSkipped)
{
  // This is the file that "../x.MP3" would reach from the FOUND folder. Because it exists, a
  // refusal is due to the name and not to a missing file; secret.MP3 does the same for the
  // absolute path.
  m_root.writeFile("/External Card/KVRA settings/LABELS/x.MP3", "outside");
  m_root.writeFile("/External Card/secret.MP3", "outside");
  const struct {
    const char* element;
    // False for an element with an unknown name: it is logged and skipped without failing the
    // section, whereas a freq that cannot be used is spoken and fails it.
    bool reported;
  } cases[] = {
      {"<freq db_id=\"abc\">10170</freq>", true},
      {"<freq db_id=\"-3\">10170</freq>", true},
      {"<freq db_id=\"4\">-10170</freq>", true},
      {"<freq db_id=\"4\">10170x</freq>", true},
      {"<freq db_id=\"99999999999\">10170</freq>", true},
      {"<freq>10170</freq>", true},
      {"<freq db_id=\"4\" voicelabel=\"../x.MP3\">10170</freq>", true},
      {"<freq db_id=\"4\" voicelabel=\"..\">10170</freq>", true},
      {"<freq db_id=\"4\" voicelabel=\"sub\\x.MP3\">10170</freq>", true},
      {"<freq db_id=\"4\" voicelabel=\"/External Card/secret.MP3\">10170</freq>", true},
      {"<freq db_id=\"4\" voicelabel=\"A:x.MP3\">10170</freq>", true},
      {"<station db_id=\"4\">10170</station>", false},
  };
  for (const auto& c : cases) {
    // Every file also holds a good station after the bad one, with spaces round its number, line
    // breaks round its frequency and an extra attribute. It has to be imported each time, so one
    // bad entry must not end the section.
    writeSettingsFile(settingsFile(std::string("<found_stations>") + c.element +
                                   "<freq db_id=\" 8 \" extra=\"1\">\n9000\n</freq></found_stations>"));
    EXPECT_EQ(CSettingsExport().load(), c.reported ? 0 : 1) << c.element;
    if (c.reported) {
      EXPECT_EQ(spoken(), (Ids{"text", "text", "silence", "ERROR_IMPORT_FM_FOUND_SETTINGS", "ERROR"})) << c.element;
    } else {
      EXPECT_EQ(spoken(), (Ids{"SUCCESSFULLY"})) << c.element;
    }
    // The whole table is compared, so neither the refused station nor a row left from the previous
    // pass may be in it.
    EXPECT_EQ(rows("SELECT [number],[freq] FROM [found_stations]", 2), (std::vector<std::string>{"8|9000"}))
        << c.element;
    EXPECT_FALSE(m_root.exists(std::string(kFoundLabels) + "/4.MP3")) << c.element;
  }
  EXPECT_TRUE(m_log.contains("unknown node station in /player/settings/found_stations/station"));
  EXPECT_TRUE(m_log.contains("unknown attribute extra='1'"));
}

TEST_F(cSettingsExportImportTest, MissingLabelIsSaidAndFailsTheSection)
{
  // The folder exists but is empty, so it is the label that is missing and not the place for it.
  m_root.makeDir(kCardFav);
  writeSettingsFile(settingsFile("<fav_stations><freq db_id=\"2\" voicelabel=\"2.MP3\">8850</freq></fav_stations>"));
  EXPECT_EQ(CSettingsExport().load(), 0);
  EXPECT_EQ(spoken(), (Ids{"VOICELBL_NOT_FOUND", "text", "silence", "ERROR_IMPORT_FM_FAV_SETTINGS", "ERROR"}));
  // The station is stored although its label was not found and the section failed; a station with
  // a bad number or label name, by contrast, is not stored.
  EXPECT_EQ(rows("SELECT [number],[freq] FROM [fav_stations]", 2), (std::vector<std::string>{"2|8850"}));
}

namespace {

// `count` found stations numbered from 1, each with its label `<number>.MP3`; every other one
// refused for a number that does not parse.
std::string foundStations(int count)
{
  std::string stations = "<found_stations>";
  for (int i = 1; i <= count; ++i) {
    // Odd stations get a number such as "x1", which is refused, and even ones a good number. With
    // 600 stations that makes 300 refused and 300 stored.
    const std::string number = i % 2 == 1 ? "x" + std::to_string(i) : std::to_string(i);
    stations += "<freq db_id=\"" + number + "\" voicelabel=\"" + std::to_string(i) + ".MP3\">9000</freq>";
  }
  return stations + "</found_stations>";
}

}  // namespace

// Hundreds of stations refused and labels missing: each kind's count is said and the first
// three named, in one phrase; the good stations are imported all the same.
TEST_F(cSettingsExportImportTest, ManyFailedStationsAndLabelsAreCountedAndAFewNamed)
{
  m_root.makeDir(kCardFound);
  writeSettingsFile(settingsFile(foundStations(600)));
  EXPECT_EQ(CSettingsExport().load(), 0);
  Ids said;
  for (const std::string& item : spoken_test::cSpokenTest::heard()) {
    if (item != "silence") said.push_back(item);
  }
  // Refused stations are named by their path, 1, 3 and 5, and missing labels by file name, 2, 4
  // and 6. The second count is 300 and not 600 because the label of a refused station is never
  // looked for.
  const Ids expected = {"text:\xd0\x9d\xd0\xb5 \xd1\x83\xd0\xb4\xd0\xb0\xd0\xbb\xd0\xbe\xd1\x81\xd1\x8c "
                        "\xd0\xb8\xd0\xbc\xd0\xbf\xd0\xbe\xd1\x80\xd1\x82\xd0\xb8\xd1\x80\xd0\xbe\xd0\xb2\xd0\xb0\xd1\x82\xd1\x8c "
                        "\xd1\x80\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\xd1\x86\xd0\xb8\xd0\xb8",
                        "300",
                        "text:/player/settings/found_stations/freq[1]",
                        "text:/player/settings/found_stations/freq[3]",
                        "text:/player/settings/found_stations/freq[5]",
                        "VOICELBL_NOT_FOUND",
                        "300",
                        "text:2.MP3",
                        "text:4.MP3",
                        "text:6.MP3",
                        "ERROR_IMPORT_FM_FOUND_SETTINGS",
                        "ERROR"};
  EXPECT_EQ(said, expected);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM [found_stations]", 1), (std::vector<std::string>{"300"}));
  // 599 is the last refused number; it is far beyond the three that are spoken, so the log must
  // hold them all.
  EXPECT_TRUE(m_log.contains("db_id='x599'"));
}

TEST_F(cSettingsExportImportTest, FileThatIsNotASettingsFileChangesNothing)
{
  fillDevice();
  const DeviceState before = state();
  const struct {
    const char* name;
    const char* content;  // null: no file
    const char* said;
  } cases[] = {
      {"missing", nullptr, "text"},
      {"root in other case", "<Player><settings/></Player>", "BAD_XML_FILE"},
      {"other root", "<settings><param/></settings>", "BAD_XML_FILE"},
      {"not XML", "player settings", "BAD_XML_FILE"},
      {"cut short", "<?xml version=\"1.0\"?><player><settings><param>", "BAD_XML_FILE"},
      {"empty", "", "BAD_XML_FILE"},
  };
  for (const auto& c : cases) {
    // Removes the file of the previous pass; the case without content depends on there being none.
    m_root.remove(SETTINGS_EXPORT_FILE);
    if (c.content) writeSettingsFile(c.content);
    EXPECT_EQ(CSettingsExport().load(), 0) << c.name;
    EXPECT_EQ(spoken(), (Ids{c.said})) << c.name;
    // The lists and labels are compared too: since an import clears lists, the file has to be
    // checked completely before anything is cleared.
    EXPECT_EQ(state(), before) << c.name;
  }
  m_root.remove(SETTINGS_EXPORT_FILE);
  // A folder under the file's name exists but cannot be read as a file, so it must fail like a
  // missing one and leave the device alone.
  m_root.makeDir(SETTINGS_EXPORT_FILE);
  EXPECT_EQ(CSettingsExport().load(), 0);
  EXPECT_EQ(state(), before);
}

TEST_F(cSettingsExportImportTest, EntitiesAndOutsideFilesAreNeverRead)
{
  const std::string outside = m_root.root() + "/outside.txt";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // import runs.
  std::ofstream(outside) << "outside text";
  // Declares one entity that points to a file outside and one with its text inline, so both kinds
  // are tried in settings the device knows.
  writeSettingsFile("<?xml version=\"1.0\"?>\n<!DOCTYPE player [<!ENTITY ext SYSTEM \"file://" + outside +
                    "\"><!ENTITY in \"inner\">]>\n<player><settings>"
                    "<param><db_key>alarm</db_key><val>&ext;</val></param>"
                    "<param><db_key>loglevel</db_key><val>&in;</val></param>"
                    "</settings></player>");
  CSettingsExport().load();
  // The setting is stored, but empty: the reference yields no text, neither the file's content nor
  // its own name.
  EXPECT_EQ(stored("alarm"), "");
  EXPECT_NE(stored("loglevel"), "inner");
  EXPECT_EQ(m_log.count("outside text"), 0u);
}

TEST_F(cSettingsExportImportTest, FailedWriteOfAListFailsItsSection)
{
  // Each list needs at least one row, or no insert would be tried and the triggers below would not
  // fire.
  writeSettingsFile(settingsFile("<wifi_preffered><wifi_point><ssid>A</ssid></wifi_point></wifi_preffered>"
                                 "<inet_libraries><inet_library><server_address>x</server_address></inet_library>"
                                 "</inet_libraries>"));
  // The trigger refuses inserts alone, so the old rows can still be deleted and the failure comes
  // when the new ones are written.
  sql("CREATE TRIGGER [refuse_net] BEFORE INSERT ON [wifi_preffered] BEGIN SELECT RAISE(ABORT, 'refused'); END");
  sql("CREATE TRIGGER [refuse_lib] BEFORE INSERT ON [inet_libraries] BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(CSettingsExport().load(), 0);
  const Ids heard = spoken();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "ERROR_IMPORT_WIFI_SETTINGS"), heard.end());
  // Both sections must be reported: the failure of the networks may not keep the libraries from
  // being tried.
  EXPECT_NE(std::find(heard.begin(), heard.end(), "ERROR_IMPORT_INET_LIBS_SETTINGS"), heard.end());
  EXPECT_EQ(heard.back(), "ERROR");
}

}  // namespace
