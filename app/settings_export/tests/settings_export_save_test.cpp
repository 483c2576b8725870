// The export: what the file holds for each section, the labels copied beside it, what a second
// export leaves of the first, the previous export kept whole when no new one can be written,
// the card's failures, the question before overwriting, and what never leaves the file.
#include "app/settings_export/tests/settings_export_fixture.h"
#include "app/settings_export/tests/xml_view.h"

#include "app/win32any/tests/sync_recorder.h"
#include "sound/volume/sound_volume.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace settings_export_test;

namespace {

// Adds nothing to the fixture, so these tests run with its default construction; the loop tests
// further down derive separately because they pass it false.
class cSettingsExportSaveTest : public cSettingsExportTest {};

TEST_F(cSettingsExportSaveTest, WritesEverySectionWithItsRowsAndCopiesTheLabels)
{
  known({"SUCCESSFULLY"});
  // The literals expected below are the rows this helper stores, so a change to its networks,
  // stations, libraries or labels has to be carried through this test.
  fillDevice();
  // Set on the live global, not through the settings store; the exported sound_volume is expected
  // to be this 11, and the last check sees that exporting left the global alone.
  g_master_volume = 11;
  // Output is captured so that it can be searched for keys and passwords at the end. GoogleTest
  // allows one capture at a time, so it has to be fetched before another begins.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CSettingsExport().save(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(spoken(), (Ids{"SUCCESSFULLY"}));

  cXmlView xml(exportedFile());
  ASSERT_TRUE(xml.ok()) << exportedFile();
  EXPECT_EQ(xml.string("/player/@userGetver"), kSerialVersion);
  EXPECT_EQ(xml.string("/player/@shBoard"), "320");
  EXPECT_EQ(xml.string("/player/@shSTM"), "17");
  EXPECT_EQ(xml.names("/player/meta/*"), (std::vector<std::string>{"serial", "sapvox_ver", "internal_ver"}));
  EXPECT_EQ(xml.string("/player/meta/serial"), "HIJKL");
  EXPECT_EQ(xml.string("/player/meta/internal_ver"), "301.1.4901");
  // Builds the expected child names: one "param" for each known setting, then the five list
  // sections. Comparing the whole vector fixes both the number of params and the order of the
  // sections.
  std::vector<std::string> sections(KNOWN_SETTINGS_COUNT, "param");
  for (const char* name : {"wifi_preffered", "inet_stations", "inet_libraries", "found_stations", "fav_stations"})
    sections.push_back(name);
  EXPECT_EQ(xml.names("/player/settings/*"), sections);

  // Every known setting in table order, the stored value or else the table's default.
  const auto keys = xml.strings("/player/settings/param/db_key");
  const auto values = xml.strings("/player/settings/param/val");
  const auto defaults = xml.strings("/player/settings/param/val/@default");
  const auto descriptions = xml.strings("/player/settings/param/description");
  // The loop below pairs the vectors by position, so a missing element must stop the test here
  // instead of shifting every later pair or reading past the end.
  ASSERT_EQ(keys.size(), KNOWN_SETTINGS_COUNT);
  ASSERT_EQ(values.size(), KNOWN_SETTINGS_COUNT);
  ASSERT_EQ(descriptions.size(), KNOWN_SETTINGS_COUNT);
  for (size_t i = 0; i < KNOWN_SETTINGS_COUNT; ++i) {
    EXPECT_EQ(keys[i], g_knownSettings[i].key);
    EXPECT_EQ(defaults[i], std::to_string(g_knownSettings[i].defaultValue)) << keys[i];
  }
  // Looks a value up by its key instead of its position, so these checks hold when the table of
  // known settings is reordered.
  const auto valueOf = [&](const std::string& key) {
    return xml.string("/player/settings/param[db_key='" + key + "']/val");
  };
  EXPECT_EQ(valueOf("rate_aloud"), "9");
  EXPECT_EQ(valueOf("alarm"), "1234");
  EXPECT_EQ(valueOf("sound_volume"), "11");
  EXPECT_EQ(valueOf("sleep_after"), "900");
  EXPECT_EQ(xml.string("/player/settings/param[db_key='kb_clicks']/description"),
            "\xd0\x97\xd0\xb2\xd1\x83\xd0\xba \xd0\xbd\xd0\xb0\xd0\xb6\xd0\xb0\xd1\x82\xd0\xb8\xd1\x8f "
            "\xd0\xba\xd0\xbd\xd0\xbe\xd0\xbf\xd0\xba\xd0\xb8 \xd0\xb2\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87\xd1\x91\xd0\xbd");

  // Networks, last connected first; MAC only where the network is bound to its access point.
  const std::string nets = "/player/settings/wifi_preffered";
  EXPECT_EQ(xml.string(nets + "/@dbname"), "/Internal Card/RUNTIME/books2.db");
  EXPECT_EQ(xml.string(nets + "/@table"), "wifi_preffered");
  EXPECT_EQ(xml.string(nets + "/@count"), "4");
  EXPECT_EQ(xml.strings(nets + "/wifi_point/ssid"), (std::vector<std::string>{"Home", "Office", "Cafe", "Odd"}));
  EXPECT_EQ(xml.strings(nets + "/wifi_point/key"),
            (std::vector<std::string>{"home secret", "office pass", "cafe key", "odd key"}));
  // Four networks give a single MAC because strings() returns just the nodes that exist. The next
  // check uses the [mac] predicate to show that the one element belongs to Office and not to a
  // neighbour.
  EXPECT_EQ(xml.strings(nets + "/wifi_point/mac"), (std::vector<std::string>{"aa:bb:cc:dd:ee:ff"}));
  EXPECT_EQ(xml.string(nets + "/wifi_point[mac]/ssid"), "Office");
  EXPECT_EQ(xml.strings(nets + "/wifi_point/security"),
            (std::vector<std::string>{"WPA2_PSK", "WPA_PSK", "WPA_NONE", "unknown"}));
  // The stored number travels beside the name, so a value without a name is not lost: 9 is written
  // as "unknown" with raw 9, while 6 is written as WPA2_PSK with raw 6. Encryption works the same
  // way, with 7 as its unnamed value.
  EXPECT_EQ(xml.strings(nets + "/wifi_point/security/@raw"), (std::vector<std::string>{"6", "2", "3", "9"}));
  EXPECT_EQ(xml.strings(nets + "/wifi_point/encryption"),
            (std::vector<std::string>{"AES", "TKIP", "WEP", "unknown"}));
  EXPECT_EQ(xml.strings(nets + "/wifi_point/encryption/@raw"), (std::vector<std::string>{"3", "2", "1", "7"}));
  EXPECT_EQ(xml.strings(nets + "/wifi_point/last_connected"),
            (std::vector<std::string>{"1700000300", "1700000200", "1700000100", "1700000000"}));

  const std::string stations = "/player/settings/inet_stations";
  // The section is called inet_stations but its table attribute names inet_stations6, the table
  // the rows come from. The two names must not be taken for one another.
  EXPECT_EQ(xml.string(stations + "/@table"), "inet_stations6");
  EXPECT_EQ(xml.string(stations + "/@count"), "2");
  // Fixes the fields of a station and their order, so an added, dropped or moved element shows up
  // here.
  EXPECT_EQ(xml.names(stations + "/inet_station[1]/*"),
            (std::vector<std::string>{"station_id", "title", "description", "url_high_quality", "url_medium_quality",
                                      "url_low_quality", "user_agent"}));
  EXPECT_EQ(xml.strings(stations + "/inet_station/station_id"), (std::vector<std::string>{"st-a", "st-b"}));
  // The title holds characters that are markup in XML. Reading it back unchanged through a parser
  // shows that the export escaped them.
  EXPECT_EQ(xml.string(stations + "/inet_station[1]/title"), "Radio A & <B>");
  EXPECT_EQ(xml.string(stations + "/inet_station[1]/url_low_quality"), "https://a/low");

  const std::string libraries = "/player/settings/inet_libraries";
  EXPECT_EQ(xml.string(libraries + "/@table"), "inet_libraries");
  EXPECT_EQ(xml.string(libraries + "/@count"), "2");
  // An empty password still gets its element. If the export left it out, this list would have one
  // entry and no longer line up with the two libraries.
  EXPECT_EQ(xml.strings(libraries + "/inet_library/password"), (std::vector<std::string>{"lib password", ""}));

  // FM lists by station number; voicelabel only where the label file exists.
  EXPECT_EQ(xml.string("/player/settings/found_stations/@count"), "3");
  // The order follows the station number and not the frequency: 10170, 8850, 9000 belong to
  // stations 1, 2 and 3.
  EXPECT_EQ(xml.strings("/player/settings/found_stations/freq"), (std::vector<std::string>{"10170", "8850", "9000"}));
  EXPECT_EQ(xml.strings("/player/settings/found_stations/freq/@db_id"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(xml.strings("/player/settings/found_stations/freq/@voicelabel"),
            (std::vector<std::string>{"1.MP3", "2.MP3"}));
  EXPECT_EQ(xml.string("/player/settings/found_stations/freq[@db_id='3']/@voicelabel"), "<none>");
  EXPECT_EQ(xml.string("/player/settings/fav_stations/@table"), "fav_stations");
  EXPECT_EQ(xml.string("/player/settings/fav_stations/freq[@db_id='5']/@voicelabel"), "5.MP3");
  // The copies are compared by content, so an empty or cut-off label on the card fails as well as
  // a missing one.
  EXPECT_EQ(m_root.readFile(std::string(kCardFound) + "/1.MP3"), "label one");
  EXPECT_EQ(m_root.readFile(std::string(kCardFound) + "/2.MP3"), "label two");
  EXPECT_EQ(m_root.readFile(std::string(kCardFav) + "/5.MP3"), "label five");

  // Keys and passwords stay in the file.
  for (const char* secret : {"home secret", "office pass", "lib password"}) {
    // The exported file holds these texts by design, so only the two other outputs, standard
    // output and the log, are searched for them.
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(m_log.count(secret), 0u) << secret;
  }
  EXPECT_EQ(g_master_volume, 11);
}

TEST_F(cSettingsExportSaveTest, TheFileAndTheLabelsAreOnTheCardBeforeSuccessIsSaid)
{
  known({"SUCCESSFULLY"});
  fillDevice();
  // The callback's text is kept as the note of a sync, so each record tells what had been spoken
  // by that moment. The transcript is opened anew on every call to pick up what was added since
  // the last one.
  cSyncRecorder recorder([this] {
    std::ifstream transcript(m_transcript);
    std::stringstream text;
    text << transcript.rdbuf();
    return text.str();
  });
  testing::internal::CaptureStdout();
  EXPECT_EQ(CSettingsExport().save(), 1);
  // The text is not needed here; the call ends the capture.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(spoken(), (Ids{"SUCCESSFULLY"}));

  const auto syncs = recorder.syncs();
  const std::string folder = m_root.hostPath("/External Card/KVRA settings");
  // Takes the first sync that matches the path and the kind, and answers whether success was still
  // unsaid at that moment. A sync that never happened gives false, so it fails the test just as a
  // late one does. asFolder keeps the sync of a folder apart from that of a file.
  const auto synced = [&](const std::string& hostPath, bool asFolder, bool prefix) {
    for (const cSyncRecorder::sSync& sync : syncs) {
      // rfind with position 0 can match only at the start, so it is a "begins with" test. It is
      // needed for the temporary file, whose name goes on after the "~".
      const bool same = prefix ? sync.hostPath.rfind(hostPath, 0) == 0 : sync.hostPath == hostPath;
      if (same && sync.folder == asFolder) return sync.note.find("MSGID_SUCCESSFULLY") == std::string::npos;
    }
    return false;
  };
  // The bytes are synced under the temporary name, before the file takes its final one. That way
  // the final name never stands for text that has not reached the card.
  EXPECT_TRUE(synced(folder + "/kvra_settings.xml.~", false, true)) << "the new file's bytes";
  // Syncing a file does not make its directory entry durable; the folder needs a sync of its own,
  // or the new name could be lost with the power.
  EXPECT_TRUE(synced(folder, true, false)) << "its name";
  EXPECT_TRUE(synced(m_root.hostPath(std::string(kCardFound) + "/1.MP3"), false, false));
  EXPECT_TRUE(synced(m_root.hostPath(kCardFound), true, false));
  EXPECT_TRUE(synced(m_root.hostPath(std::string(kCardFav) + "/5.MP3"), false, false));
  EXPECT_TRUE(synced(m_root.hostPath(kCardFav), true, false));
}

TEST_F(cSettingsExportSaveTest, EmptyListsGiveTheirSectionWithCountZero)
{
  // The device is not filled here, so all five lists are without rows. That counts as a normal
  // export with result 1, not as a failure.
  EXPECT_EQ(CSettingsExport().save(), 1);
  cXmlView xml(exportedFile());
  ASSERT_TRUE(xml.ok());
  for (const char* section : {"wifi_preffered", "inet_stations", "inet_libraries", "found_stations", "fav_stations"}) {
    const std::string path = std::string("/player/settings/") + section;
    // This check proves that the section exists. The one after it, that there are no children,
    // would also pass if the section were missing.
    EXPECT_EQ(xml.string(path + "/@count"), "0") << section;
    EXPECT_TRUE(xml.names(path + "/*").empty()) << section;
  }
}

class cSettingsExportLoopTest : public cSettingsExportTest {
protected:
  // The nullptr case below needs a device with no long_oper_method stored and expects method 2;
  // the import tests, which take the fixture's default, see method 0.
  cSettingsExportLoopTest() : cSettingsExportTest(false) {}
};

TEST_F(cSettingsExportLoopTest, ReportsProgressAtEachStepAndEndsTheLoop)
{
  EXPECT_EQ(CSettingsExport().save(), 1);
  // The whole sequence is compared, so order counts: the method is chosen and 10 percent shown
  // before "start", and "stop" comes before "end".
  EXPECT_EQ(loopEvents(), (std::vector<std::string>{"method 2", "percent 10", "start", "percent 20", "percent 60",
                                                    "percent 65", "percent 70", "percent 80", "percent 90", "stop",
                                                    "end"}));
}

TEST_F(cSettingsExportLoopTest, StoredLongOperationMethodIsBroughtIntoRange)
{
  // Values outside 0 to 2 wrap round instead of being clamped: "3" becomes 0 and "-1" becomes 2.
  // With nothing stored the method is 2.
  const struct {
    const char* stored;
    const char* method;
  } cases[] = {{nullptr, "method 2"}, {"0", "method 0"}, {"1", "method 1"},
               {"2", "method 2"}, {"3", "method 0"}, {"-1", "method 2"}};
  for (const auto& c : cases) {
    // The null case leaves the store untouched and so has to come first: the values set by later
    // cases stay stored from one pass to the next.
    if (c.stored) settings().setValue("long_oper_method", c.stored);
    // Empties the events left by the previous pass, so that front() below is the method of this
    // export.
    loopEvents();
    CSettingsExport().save();
    const auto events = loopEvents();
    // front() and back() on an empty vector are undefined, hence the assertion.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), c.method) << (c.stored ? c.stored : "none");
    EXPECT_EQ(events.back(), "end");
  }
}

TEST_F(cSettingsExportSaveTest, SecondExportLeavesOnlyWhatItWrote)
{
  fillDevice();
  ASSERT_EQ(CSettingsExport().save(), 1);
  // Makes sure the first export did write the label; otherwise its absence at the end would prove
  // nothing.
  ASSERT_TRUE(m_root.exists(std::string(kCardFound) + "/2.MP3"));

  // Station 2 is gone since; the user also left files of their own in the folder.
  sql("DELETE FROM [found_stations] WHERE [number]=2");
  m_root.remove(std::string(kFoundLabels) + "/2.MP3");
  m_root.writeFile("/External Card/KVRA settings/notes.txt", "mine");
  m_root.writeFile("/External Card/KVRA settings/LABELS/OLD/9.MP3", "old");
  // There is no favourite station 8, so this label stands for one left behind by a station since
  // removed.
  m_root.writeFile(std::string(kCardFav) + "/8.MP3", "gone");
  // The name begins like the export's own temporary files, as if an earlier export had been cut
  // off while writing.
  m_root.writeFile("/External Card/KVRA settings/kvra_settings.xml.~abc123", "half");
  ASSERT_EQ(CSettingsExport().save(), 1);

  std::vector<std::string> left;
  const std::string base = m_root.hostPath("/External Card/KVRA settings");
  // The recursive walk lists folders too, so LABELS/OLD has to disappear itself and not merely be
  // emptied.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base))
    left.push_back(std::filesystem::relative(entry.path(), base).string());
  // Directory order is unspecified. Sorting by byte puts capitals first, which is why LABELS
  // stands before kvra_settings.xml in the expected list.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"LABELS", "LABELS/FAV", "LABELS/FAV/5.MP3", "LABELS/FOUND",
                                            "LABELS/FOUND/1.MP3", "kvra_settings.xml"}));
  cXmlView xml(exportedFile());
  EXPECT_EQ(xml.strings("/player/settings/found_stations/freq/@db_id"), (std::vector<std::string>{"1", "3"}));
}

TEST_F(cSettingsExportSaveTest, UnsetSerialKeepsThePreviousExportWhole)
{
  fillDevice();
  ASSERT_EQ(CSettingsExport().save(), 1);
  const std::string before = exportedFile();
  // Discards what the first export said, so that the check below sees only the second.
  spoken();

  g_boardVersion = kUnsetVersion;
  // Changes the data between the two exports. If the second wrote anything, the file would differ
  // from the first, and clearing out old labels would remove 1.MP3 and 2.MP3.
  sql("DELETE FROM [found_stations]");
  EXPECT_EQ(CSettingsExport().save(), 0);
  EXPECT_EQ(spoken(), (Ids{"SERIAL_NOTSET"}));
  EXPECT_EQ(exportedFile(), before);
  EXPECT_EQ(m_root.readFile(std::string(kCardFound) + "/1.MP3"), "label one");
  EXPECT_EQ(m_root.readFile(std::string(kCardFound) + "/2.MP3"), "label two");
  const auto events = loopEvents();
  // Giving up early must still close the long operation, or its loop would be left running.
  EXPECT_EQ(events.back(), "end");
}

TEST_F(cSettingsExportSaveTest, WithoutACardNothingIsWritten)
{
  m_root.remove("/External Card");
  EXPECT_EQ(CSettingsExport().save(), 0);
  const Ids heard = spoken();
  ASSERT_FALSE(heard.empty());
  // Which message is heard is left open here; it must just not be the one for success.
  EXPECT_NE(heard.front(), "SUCCESSFULLY");
  // The export creates folders on the card, but it must not create the card's own folder when
  // there is none.
  EXPECT_FALSE(m_root.exists("/External Card"));
  const auto events = loopEvents();
  // The refusal comes before the long operation starts, yet "end" is still sent.
  EXPECT_EQ(std::count(events.begin(), events.end(), "start"), 0);
  EXPECT_EQ(events.back(), "end");
}

TEST_F(cSettingsExportSaveTest, FileThatCannotBeWrittenLeavesTheCardAsItWas)
{
  fillDevice();
  // A folder in the file's place: the new text cannot replace it.
  m_root.writeFile(std::string(SETTINGS_EXPORT_FILE) + "/inside.txt", "kept");
  // No station owns this label, so a successful export would remove it. It must survive here,
  // which means the clearing may not run before the new file is in place.
  m_root.writeFile(std::string(kCardFound) + "/8.MP3", "old label");
  EXPECT_EQ(CSettingsExport().save(), 0);
  EXPECT_EQ(spoken(), (Ids{"FILEERR_EXT"}));
  EXPECT_EQ(m_root.readFile(std::string(SETTINGS_EXPORT_FILE) + "/inside.txt"), "kept");
  EXPECT_EQ(m_root.readFile(std::string(kCardFound) + "/8.MP3"), "old label");
  // The temporary file has to be removed on the way out of the failure too; its name would contain
  // a "~".
  for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath(SETTINGS_EXPORT_FOLDER)))
    EXPECT_EQ(entry.path().filename().string().find("~"), std::string::npos) << entry.path();
}

TEST_F(cSettingsExportSaveTest, FailedSectionIsSaidAndTheRestIsStillWritten)
{
  fillDevice();
  // A missing table makes the query fail, unlike an empty one, which is exported as a section with
  // count 0.
  sql("DROP TABLE [inet_libraries]");
  EXPECT_EQ(CSettingsExport().save(), 0);
  // The failed section is named first, then the export as a whole is reported as failed, although
  // a readable file was written.
  EXPECT_EQ(spoken(), (Ids{"ERROR_EXPORT_INET_LIBS_SETTINGS", "FILEERR_EXT"}));
  cXmlView xml(exportedFile());
  ASSERT_TRUE(xml.ok());
  // A failed section is left out or has no children, so it cannot pass for one with rows; the
  // sections on either side of it keep theirs.
  EXPECT_TRUE(xml.names("/player/settings/inet_libraries").empty());
  EXPECT_EQ(xml.string("/player/settings/inet_stations/@count"), "2");
  EXPECT_EQ(xml.string("/player/settings/fav_stations/@count"), "1");
}

TEST_F(cSettingsExportSaveTest, LabelThatCannotBeCopiedIsStillNamed)
{
  sql("INSERT INTO [found_stations] ([number], [freq]) VALUES (4, 10000)");
  m_root.writeFile(std::string(kFoundLabels) + "/4.MP3", "label four");
  // A folder where the copy must go: the card refuses the file.
  m_root.makeDir(std::string(kCardFound) + "/4.MP3/inner");
  // A label that cannot be copied is spoken about but does not fail the export, unlike a section
  // that cannot be read.
  EXPECT_EQ(CSettingsExport().save(), 1);
  const Ids heard = spoken();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "FILE"), heard.end());
  EXPECT_EQ(heard.back(), "SUCCESSFULLY");
  cXmlView xml(exportedFile());
  // The attribute depends on the label existing on the device, not on whether its copy succeeded.
  EXPECT_EQ(xml.string("/player/settings/found_stations/freq[@db_id='4']/@voicelabel"), "4.MP3");
}

TEST_F(cSettingsExportSaveTest, LabelWhoseCopyFindsNoPlaceIsSaidNotFoundAndStillNamed)
{
  sql("INSERT OR REPLACE INTO [found_stations] ([number], [freq]) VALUES (6, 10000)");
  m_root.writeFile(std::string(kFoundLabels) + "/6.MP3", "label six");
  // The card's label folder leads nowhere: the copy finds no path for the file.
  m_root.makeDir(std::string(kCardFound).substr(0, std::string(kCardFound).rfind('/')));
  // The target does not exist. The link is there as a directory entry, but any path through it
  // fails as not found.
  std::filesystem::create_symlink(m_root.hostPath("/External Card/gone/FOUND"), m_root.hostPath(kCardFound));
  EXPECT_EQ(CSettingsExport().save(), 1);
  const Ids heard = spoken();
  const auto notFound = std::find(heard.begin(), heard.end(), "VOICELBL_NOT_FOUND");
  ASSERT_NE(notFound, heard.end());
  // The search starts at the message already found, so the label's name has to come after it and
  // not merely somewhere in the speech.
  EXPECT_NE(std::find(notFound, heard.end(), "FILE"), heard.end()) << "the label's name follows";
  EXPECT_EQ(heard.back(), "SUCCESSFULLY");
  cXmlView xml(exportedFile());
  EXPECT_EQ(xml.string("/player/settings/found_stations/freq[@db_id='6']/@voicelabel"), "6.MP3");
}

TEST_F(cSettingsExportSaveTest, TextsXmlCannotHoldAreWrittenAsTheyCanBe)
{
  // A control character in a title and an SSID stored in Windows-1251 ("Дом").
  ASSERT_TRUE(dbInternetStations::getInstance()->append_InternetStation("st-c", "", "", "", "", "Bad\x01Title", "",
                                                                        false, true));
  addNet("\xc4\xee\xec", "k", 6, 3, "", 0, 5);
  EXPECT_EQ(CSettingsExport().save(), 1);
  cXmlView xml(exportedFile());
  ASSERT_TRUE(xml.ok()) << exportedFile();
  // The control character is dropped and the text around it kept; the title is not cut short or
  // replaced.
  EXPECT_EQ(xml.string("/player/settings/inet_stations/inet_station/title"), "BadTitle");
  EXPECT_EQ(xml.string("/player/settings/wifi_preffered/wifi_point/ssid"), "\xd0\x94\xd0\xbe\xd0\xbc");
  EXPECT_EQ(xml.string("/player/settings/fav_stations/@count"), "0");
}

class cSettingsExportOverwriteTest : public cSettingsExportTest {};

TEST_F(cSettingsExportOverwriteTest, AsksOnlyWhenAnExportFolderExists)
{
  known({"WILLBE", "CONFIRM_PLEASE", "CANCELLED_1"});
  m_root.remove(SETTINGS_EXPORT_FOLDER);
  EXPECT_FALSE(CSettingsExport().confirmSettingsOverwrite());
  // A plain file under the folder's name is not an earlier export, so there is nothing to ask
  // about.
  m_root.writeFile(SETTINGS_EXPORT_FOLDER, "a plain file");
  EXPECT_FALSE(CSettingsExport().confirmSettingsOverwrite());
  m_root.remove("/External Card");
  EXPECT_FALSE(CSettingsExport().confirmSettingsOverwrite());
  EXPECT_TRUE(spoken().empty());

  m_root.makeDir(SETTINGS_EXPORT_FOLDER);
  const struct {
    uint16_t key;
    // The function returns true when the user refuses: Stop gives 1, Play gives 0. The false it
    // returns above, when there is nothing to overwrite, therefore also means that the export may
    // go ahead.
    int refused;
  } answers[] = {{KBD_BIT_PLAY, 0}, {KBD_BIT_STOP, 1}};
  for (const auto& answer : answers) {
    // The question waits for a key, so it has to run beside the test, which presses one. The key
    // is sent only after CONFIRM_PLEASE was heard, when the question is ready for an answer.
    auto result = run([] { return CSettingsExport().confirmSettingsOverwrite() ? 1 : 0; });
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(answer.key);
    EXPECT_EQ(finished(result), answer.refused);
    const Ids asked = spoken();
    // Guards the access to the third item below.
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[2], "OVERWRITE_SETTINGS");
  }
}

}  // namespace
