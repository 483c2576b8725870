// The online update against HTTPS servers on 127.0.0.1 trusted through a test CA: which
// package the versions call for, its download, unpacking and the restart request; the waits
// and Stop while a server holds its answer; a full card; refused addresses; and each failure
// before the download, spoken and leaving nothing on the card.
#include "app/update/tests/update_fixture.h"
#include "app/update/tests/update_web.h"

#include "app/hooks/close_request.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/update/update_actions.h"
#include "app/update/update_download.h"
#include "app/update/update_info.h"
#include "app/update/update_online.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_net_hooks.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

using namespace update_test;
using ::testing::Contains;

namespace {

// The constructor puts this path into the settings and publish() serves the description under it,
// so both have to use the same value.
const std::string kInfoPath = "/updates/kvra_updates.xml";

// The family's entry of a description; empty addresses leave their element out.
struct sRelease {
  std::string software;
  std::string image;
  // When empty, the babile_version attribute is left out altogether, unlike the software and image
  // attributes, which are written even if empty.
  std::string babile;
  std::string full;
  std::string small;
  std::string voice;
  std::string description;  // UTF-8
};

// The entry for family 301 comes first and carries higher versions than any release here, so code
// that took the first or the newest entry would pick the wrong package. Values are inserted
// without XML escaping: a field with an ampersand or a less-than sign would make the body
// malformed.
std::string describe(const sRelease& r)
{
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n"
                    "  <update version=\"301\" system_image_version=\"99\" software_version=\"9999\">\n"
                    "    <full_update_zip>https://127.0.0.1:1/other-family.zip</full_update_zip>\n  </update>\n"
                    "  <update version=\"302\" system_image_version=\"" +
                    r.image + "\" software_version=\"" + r.software + "\"";
  if (!r.babile.empty()) xml += " babile_version=\"" + r.babile + "\"";
  xml += ">\n";
  if (!r.full.empty()) xml += "    <full_update_zip>" + r.full + "</full_update_zip>\n";
  if (!r.small.empty()) xml += "    <small_update_zip>" + r.small + "</small_update_zip>\n";
  if (!r.voice.empty()) xml += "    <babile_update_zip>" + r.voice + "</babile_update_zip>\n";
  if (!r.description.empty()) xml += "    <description>" + r.description + "</description>\n";
  return xml + "  </update>\n</updates>\n";
}

// The action under test runs on a second thread while the test thread presses keys and inspects
// the results. What both threads touch is therefore atomic or behind a lock.
class OnlineUpdate : public cUpdateTest {
protected:
  // The certificates go to the internal card, so they do not show up in cardFiles(), which lists
  // the external one. The server needs the CA's files, which is why m_ca is declared, and so
  // built, before m_server.
  OnlineUpdate() : m_ca(m_root.makeDir("/Internal Card/test-ca")), m_server(m_ca.certFile(), m_ca.keyFile())
  {
    EXPECT_TRUE(m_ca.ok());
    EXPECT_TRUE(m_server.running());
    // Names the test CA to the web client. Without it the fake servers' certificates would not be
    // trusted and each HTTPS request would fail.
    setenv(HTTP_CA_FILE_ENV, m_ca.caFile().c_str(), 1);
    update_web_hooks().install(curlWebHooks());
    bass_net_hooks().install(wifiHooks());
    cSettingsRuntime::getInstance(true)->setString(UPDATE_INFO_URL_KEY, m_server.url(kInfoPath));
    // The installed voice is 0100; the device runs image 12 and program 4901.
    m_root.writeFile("/Internal Card/Voices/Sapvox/ver.txt", "babile_ver=0100");
    eCloseAppCmd = eCloseAppCmdNone;
    for (const char* name : {"full", "small", "voice"}) {
      // Each archive holds a text file named after the package with that name as its content.
      // After unpacking, the card itself tells which package was installed.
      m_packages[name] = makeZip(m_root.root(), {{std::string(name) + ".txt", name}, {"data.bin", noise(100 * 1024)}});
      m_server.serve("/packages/" + std::string(name) + ".zip", m_packages[name]);
    }
  }
  // The Wi-Fi hooks point to this object, and both slots outlive it, so they are emptied here
  // while the members still exist.
  ~OnlineUpdate() override
  {
    update_web_hooks().install({});
    bass_net_hooks().install({});
    unsetenv(HTTP_CA_FILE_ENV);
    eCloseAppCmd = eCloseAppCmdNone;
  }

  // Records each Wi-Fi call as a line of text, so a test can compare the calls and their order in
  // one step. "connect 1 0 1" stands for breaks 1, verbose off and announceCancel on.
  BassNetHooks wifiHooks()
  {
    BassNetHooks hooks;
    hooks.wifiContextPush = [this](const char* name) { wifiCall(std::string("push ") + name); };
    hooks.wifiContextPop = [this] { wifiCall("pop"); };
    hooks.wifiConnect = [this](int breaks, bool verbose, bool announceCancel) {
      wifiCall("connect " + std::to_string(breaks) + " " + std::to_string(int(verbose)) + " " +
               std::to_string(int(announceCancel)));
      // Zero lets the update go on; the test without Wi-Fi sets 5 to make it give up.
      return m_wifiAnswer.load();
    };
    hooks.wifiPowerOff = [this] { wifiCall("power off"); };
    return hooks;
  }

  void wifiCall(const std::string& call)
  {
    std::lock_guard<std::mutex> guard(m_wifiLock);
    m_wifiCalls.push_back(call);
  }

  // Hands over the recorded calls and leaves the list empty, so that each case of a loop sees its
  // own calls only.
  std::vector<std::string> wifiCalls()
  {
    std::lock_guard<std::mutex> guard(m_wifiLock);
    return std::exchange(m_wifiCalls, {});
  }

  std::string package(const char* name) const { return m_server.url("/packages/" + std::string(name) + ".zip"); }

  // A release whose full, small and voice packages lie on the fake server.
  sRelease release(const std::string& software, const std::string& image, const std::string& babile = "")
  {
    // The voice address is filled in even when no voice version is given. A release without that
    // version thus shows that the version, not the mere presence of an address, calls for the
    // voice package.
    return {software, image, babile, package("full"), package("small"), package("voice"), ""};
  }

  void publish(const sRelease& r) { m_server.serve(kInfoPath, describe(r), "application/xml"); }

  // Runs the menu action and says yes to its question; the action's result.
  bool runAnsweredYes()
  {
    // A true result means the menu stays open, as after a refusal or a failure; false means it
    // closes because a restart was requested.
    return answering(KBD_BIT_PLAY, [] { return PerformUpdateAction(0, nullptr); });
  }

  // The files left on the external card.
  std::vector<std::string> cardFiles() const
  {
    // The card's directory must exist, as the iterator throws otherwise. Its order is unspecified,
    // hence the sorting before names are compared.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath("/External Card")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Removing and recreating the directory also brings the card back after a case that took it
  // away.
  void clearCard() const
  {
    m_root.remove("/External Card");
    m_root.makeDir("/External Card");
  }

  size_t transcriptCount(const std::string& text) const
  {
    const auto lines = m_reader.allLines();
    // Counts lines, so a line that contains the text twice counts once.
    return std::count_if(lines.begin(), lines.end(),
                         [&text](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  cFakeHttpCa m_ca;
  cFakeHttpServer m_server;
  std::map<std::string, std::string> m_packages;
  // Set by the test thread and read on the update's thread.
  std::atomic<int> m_wifiAnswer{0};
  std::mutex m_wifiLock;
  std::vector<std::string> m_wifiCalls;
};

// The device has program 4901, image 12 and voice 0100. A differing voice version is decided
// first, which is why 0105 brings the voice package although program 4900 is older. Otherwise an
// older program brings nothing, even with image 13. The same program needs a newer image, which
// means the full package, and a newer program takes the small one, or the full one if the entry
// has no small address.
TEST_F(OnlineUpdate, TheVersionsChooseTheFullTheSmallTheVoiceOrNoPackage)
{
  const Ids asked = {"SD_NEEDED_FOR_UPD", "WILLBE", "PERFORM_UPDATE", "CONFIRM_PLEASE"};
  const Ids installed = {"UPDATE_FOUND", "UPDATE_SIZE", "UNPACK_ZIP", "SUCCESSFULLY", "REBOOT_SCHEDULED"};
  const struct {
    const char* what;
    sRelease release;
    const char* package;  // the package unpacked, "" for none
    // True only where the newer image is the reason for the full package. When it merely stands in
    // for a missing small one, SYSUPDATE_F is not spoken.
    bool fullAnnounced;
  } cases[] = {
      {"the same program and a newer image: full", release("4901", "13"), "full", true},
      {"a newer program and the same image: small", release("4902", "12"), "small", false},
      {"a newer program and an older image: small", release("4902", "11"), "small", false},
      {"an older program and a newer image: nothing", release("4900", "13"), "", false},
      {"the same program and image: nothing", release("4901", "12"), "", false},
      {"the installed voice: nothing", release("4900", "13", "0100"), "", false},
      {"another voice, whatever the program: the voice", release("4900", "13", "0105"), "voice", false},
      {"a newer program without a small package: full",
       {"4902", "12", "", package("full"), "", package("voice"), ""}, "full", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearCard();
    eCloseAppCmd = eCloseAppCmdNone;
    publish(c.release);
    const bool found = *c.package != '\0';
    // The server's counts run on from case to case, so the count before the action is kept and
    // compared with the one after it. For a case without a package the name is a mere filler.
    const size_t gets = m_server.count("GET", "/packages/" + std::string(found ? c.package : "none") + ".zip");

    EXPECT_EQ(runAnsweredYes(), !found) << "the menu closes only for the restart";

    // The expected speech is put together in spoken order: the question, then either the refusal
    // or the optional full-update notice, followed by the installation.
    Ids said = asked;
    if (!found) said.push_back("UPDATE_NOT_NEEDED");
    if (c.fullAnnounced) said.push_back("SYSUPDATE_F");
    if (found) said.insert(said.end(), installed.begin(), installed.end());
    EXPECT_EQ(messages(), said);
    EXPECT_EQ(eCloseAppCmd.load(), found ? int(eCloseAppCmdStartup) : int(eCloseAppCmdNone));
    if (found) {
      EXPECT_EQ(cardFiles(), (std::vector<std::string>{"data.bin", std::string(c.package) + ".txt"}))
          << "unpacked, and the package itself deleted";
      EXPECT_EQ(m_root.readFile("/External Card/" + std::string(c.package) + ".txt"), c.package);
      // Exactly one more request: the package is fetched once, and asking for its size does not
      // count as a GET.
      EXPECT_EQ(m_server.count("GET", "/packages/" + std::string(c.package) + ".zip"), gets + 1);
      // The connection is switched off before its context is popped; the context encloses the
      // whole use of the Wi-Fi.
      EXPECT_EQ(wifiCalls(), (std::vector<std::string>{"push CheckUpdates", "connect 1 0 1", "power off", "pop"}));
    } else {
      EXPECT_TRUE(cardFiles().empty());
      // Takes the calls of a case without a package off the list, which would otherwise turn up in
      // the comparison of the next case.
      wifiCalls();
    }
  }
  // The log covers all the cases together, so these lines are looked for once at the end. The one
  // with both voice versions comes from the case that offers voice 0105.
  EXPECT_TRUE(m_log.contains("checkUpdate: found_img_ver > imgver, full update, file_url = " + package("full")));
  EXPECT_TRUE(m_log.contains("checkUpdate: babile update, file_url = " + package("voice")));
  EXPECT_TRUE(m_log.contains("checkUpdate: found_ver = 4900, cabver = 4901, found_img_ver = 13, imgver = 12, "
                             "found_babile_ver = 0105, current_sapvox_ver = 0100"));
  EXPECT_TRUE(m_log.contains("wifiDisconnect(711) EnterCriticalSection"));
  EXPECT_TRUE(m_log.contains("wifiDisconnect(713) LeaveCriticalSection"));
}

TEST_F(OnlineUpdate, TheFoundVersionAndTheDescriptionAreSpoken)
{
  sRelease r = release("4902", "12");
  r.description = "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd0\xb5 \xd0\xbc\xd0\xb5\xd0\xbd\xd1\x8e";  // "Новое меню"
  publish(r);
  EXPECT_FALSE(runAnsweredYes());
  // The unfiltered speech is needed here, because messages() drops every id that begins with a
  // digit and so the version itself.
  const Ids said = spoken();
  const auto found = std::find(said.begin(), said.end(), "UPDATE_FOUND");
  ASSERT_NE(found, said.end());
  // 4902: four thousand nine hundred two.
  EXPECT_EQ(Ids(found + 1, found + 5), (Ids{"4", "1000_2", "900", "2_1"}));
  // The transcript is compared in UTF-8, although the parsed record keeps the description in
  // Windows-1251. One line only: the text is spoken once.
  EXPECT_EQ(transcriptCount("text " + r.description), 1u);
}

// Declining ends the action before the Wi-Fi is touched at all. With a failed connection the
// context is still popped, but nothing is switched off and the description is not requested.
TEST_F(OnlineUpdate, DeclinedOrWithoutWifiNothingIsAsked)
{
  publish(release("4902", "12"));
  EXPECT_TRUE(answering(KBD_BIT_STOP, [] { return PerformUpdateAction(0, nullptr); }));
  EXPECT_TRUE(wifiCalls().empty());

  m_wifiAnswer = 5;
  EXPECT_TRUE(runAnsweredYes());
  EXPECT_EQ(wifiCalls(), (std::vector<std::string>{"push CheckUpdates", "connect 1 0 1", "pop"}));
  EXPECT_EQ(m_server.count("GET", kInfoPath), 0u);
  EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdNone));
}

// Each case starts from a setup that would install the full package and then spoils one thing, so
// the last message can be put down to that one change.
TEST_F(OnlineUpdate, FailuresAreSpokenAndLeaveNothingOnTheCard)
{
  const std::string refused = m_server.url("/packages/full.zip");
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* lastSaid;
    // True only for the case that fails after the transfer, at the unpacking; in all the others
    // the package must not be requested with GET.
    bool downloaded;
  } cases[] = {
      {"no web client yet", [] { update_web_hooks().install({}); }, "UPDATE_INFO_FAIL", false},
      {"the description is missing", [this] { m_server.fail(kInfoPath, 404); }, "UPDATE_INFO_FAIL", false},
      {"the description lacks the family",
       [this] { m_server.serve(kInfoPath, "<updates><update version=\"301\"/></updates>"); }, "UPDATE_INFO_FAIL",
       false},
      {"the description's address is not https",
       [this] {
         // Replaces the five letters of "https" by "http" and keeps host, port and path, so that
         // only the scheme differs from the working address.
         std::string plain = m_server.url(kInfoPath);
         plain.replace(0, 5, "http");
         cSettingsRuntime::getInstance(true)->setString(UPDATE_INFO_URL_KEY, plain);
       },
       "UPDATE_INFO_FAIL", false},
      {"the board does not answer", [] { setBoard("", 301); }, "UPDATE_INFO_FAIL", false},
      {"the serial is not set", [] { setBoard("301.12.4901.9999999999999", 301); }, "SERIAL_NOTSET", false},
      {"a package over http",
       [this] {
         // The same program with a newer image calls for the full package, so the spoiled full
         // address is certain to be the one used.
         sRelease r = release("4901", "13");
         r.full = "http://127.0.0.1:1/packages/full.zip";
         publish(r);
       },
       "BAD_URL", false},
      {"a package address without a file name",
       [this] {
         sRelease r = release("4901", "13");
         // The last part of the path is "..", which names no file. The "full.zip" in the query
         // must not be taken for the name.
         r.full = m_server.url("/packages/..?name=full.zip");
         publish(r);
       },
       "BAD_URL", false},
      {"the package is not there", [this] { m_server.fail("/packages/full.zip", 404); }, "UPDATE_SIZE_FAIL", false},
      {"the package's server is down",
       [this] {
         sRelease r = release("4901", "13");
         r.full = "https://127.0.0.1:1/packages/full.zip";
         publish(r);
       },
       "CONNECT_ERROR", false},
      {"the package is empty", [this] { m_server.serve("/packages/full.zip", ""); }, "BAD_URL", false},
      {"no external card", [this] { m_root.remove("/External Card"); }, "NO_EXTERNAL_CARD", false},
      {"the package is no zip", [this] { m_server.serve("/packages/full.zip", noise(5000)); }, "UZIP_ERROR", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // From here to the publish() call, everything an earlier case may have changed is put back.
    // The order matters: arrange() has to come last, or these lines would undo it.
    clearCard();
    setBoard("301.12.4901.1234567890123", 301);
    update_web_hooks().install(curlWebHooks());
    cSettingsRuntime::getInstance(true)->setString(UPDATE_INFO_URL_KEY, m_server.url(kInfoPath));
    m_server.serve("/packages/full.zip", m_packages["full"]);
    publish(release("4901", "13"));
    c.arrange();
    const size_t gets = m_server.count("GET", "/packages/full.zip");

    EXPECT_TRUE(runAnsweredYes());
    const Ids said = messages();
    // Stops the test here if nothing was said, because back() on an empty list is undefined.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), c.lastSaid);
    EXPECT_EQ(m_server.count("GET", "/packages/full.zip") - gets, c.downloaded ? 1u : 0u);
    EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdNone));
    // The case without a card leaves no directory to list, and cardFiles() would throw.
    if (m_root.exists("/External Card")) {
      EXPECT_TRUE(cardFiles().empty());
    }
    // Whatever the failure, the Wi-Fi context is popped as the last step.
    EXPECT_EQ(wifiCalls().back(), "pop");
  }
  EXPECT_TRUE(m_log.contains("GetUpdate: GetWebPage(" + m_server.url(kInfoPath) +
                             ", HttpStatusCode) returned HttpStatusCode = 404"));
  EXPECT_TRUE(m_log.contains("checkUpdate: refused package address 'http://127.0.0.1:1/packages/full.zip'"));
}

TEST_F(OnlineUpdate, WithoutASizeWaitDataIsSaidEveryFifteenSeconds)
{
  // The transfer reports several times per 15 s of program time at this pace.
  clock_set_time_scale(6);
  // Uses the fixture's certificate, so the client trusts this second server too.
  cHeldServer held(m_ca.certFile(), m_ca.keyFile());
  // The answer is held back completely, so the update cannot know the size and has only the
  // waiting message to report.
  held.serve("/late/full.zip", m_packages["full"], cHeldServer::eHoldBeforeAnswer);
  sRelease r = release("4901", "13");
  r.full = held.url("/late/full.zip");
  publish(r);

  // answering() is of no use here because it returns only when the action has ended, and this test
  // has to act in the middle of it. The same holds for the Stop test below.
  auto done = std::async(std::launch::async, [] { return PerformUpdateAction(0, nullptr); });
  EXPECT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  key(KBD_BIT_PLAY);
  const uint32_t start = GetTickCount();
  EXPECT_TRUE(m_reader.waitForLine("MSGID_WAIT_DATA ", std::chrono::seconds(30)));
  EXPECT_TRUE(m_reader.waitForLine("MSGID_WAIT_DATA ", std::chrono::seconds(30)));
  // Released only after two reports, so the test depends on the messages and not on guessed
  // delays.
  held.release();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const uint32_t elapsed = GetTickCount() - start;
  EXPECT_FALSE(done.get()) << "the update went on once data flowed";

  const size_t waits = transcriptCount("MSGID_WAIT_DATA ");
  EXPECT_GE(waits, 2u);
  // Two reports, for example, need at least 30000 ms of the program's clock between the answer and
  // the end.
  EXPECT_LE(waits * 15000, elapsed) << "at most one report per 15 s";
  EXPECT_EQ(m_root.readFile("/External Card/full.txt"), "full");
}

// Stop has to work in two states: with data already on the card, and while the server has sent
// nothing. Both must end alike, with no file left and no restart requested.
TEST_F(OnlineUpdate, StopDuringTheDownloadDeletesThePartialFileAndStaysInTheMenu)
{
  const std::string big = makeZip(m_root.root(), {{"full.txt", "full"}, {"data.bin", noise(1024 * 1024)}});
  const struct {
    const char* what;
    cHeldServer::eHold hold;
  } cases[] = {{"half of a known size received", cHeldServer::eHoldAfterHalf},
               {"before the size is known", cHeldServer::eHoldBeforeAnswer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearCard();
    cHeldServer held(m_ca.certFile(), m_ca.keyFile());
    held.serve("/held/full.zip", big, c.hold);
    sRelease r = release("4901", "13");
    r.full = held.url("/held/full.zip");
    publish(r);

    auto done = std::async(std::launch::async, [] { return PerformUpdateAction(0, nullptr); });
    EXPECT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
    key(KBD_BIT_PLAY);
    // The download is written straight to the card under the last part of its address, so the
    // growing file can be watched from here.
    const std::string partial = m_root.hostPath("/External Card/full.zip");
    if (c.hold == cHeldServer::eHoldAfterHalf) {
      EXPECT_TRUE(scripted_wait_until([&] {
        // For a missing file file_size() returns the largest possible value, which would pass the
        // comparison. The error is therefore tested as well, and after the call that sets it.
        std::error_code error;
        return std::filesystem::file_size(partial, error) >= big.size() / 2 && !error;
      }, std::chrono::seconds(20)));
    } else {
      // No data arrives in this case, so the waiting message is the sign that the transfer is
      // under way.
      EXPECT_TRUE(m_reader.waitForLine("MSGID_WAIT_DATA ", std::chrono::seconds(30)));
    }
    key(KBD_BIT_STOP);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(done.get());
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_TRUE(cardFiles().empty());
    EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdNone));
    EXPECT_THAT(messages(), Contains("NO_CONNECTION"));
    EXPECT_EQ(wifiCalls().back(), "pop");
  }
  // One line for each of the two cases: both stops end the transfer with the same code.
  EXPECT_EQ(m_log.count("(decimal code 42)"), 2u);
}

TEST_F(OnlineUpdate, AFullCardFailsTheWriteWithTheCardError)
{
  publish(release("4901", "13"));
  // The card has no room: every write to the package fails as on a full card.
  std::filesystem::create_symlink("/dev/full", m_root.hostPath("/External Card/full.zip"));
  EXPECT_TRUE(runAnsweredYes());
  const Ids said = messages();
  EXPECT_THAT(said, Contains("CARD_ERROR"));
  // A package that could not be written must not be unpacked.
  EXPECT_THAT(said, ::testing::Not(Contains("UNPACK_ZIP")));
  EXPECT_TRUE(m_log.contains("(decimal code 23)"));
  EXPECT_TRUE(m_log.contains("last callback: size=1, requested="));
  EXPECT_TRUE(m_log.contains(", written = 0"));
  // The list would include the link itself, so an empty one means that the link is gone and not
  // just its target unused.
  EXPECT_TRUE(cardFiles().empty()) << "the failed package is deleted";
  EXPECT_EQ(eCloseAppCmd.load(), int(eCloseAppCmdNone));
}

// Calls the progress function directly, without a transfer. The record carries its state from call
// to call, so the calls below build on one another and their order matters.
TEST_F(OnlineUpdate, TheProgressSaysTheSizeThenThePercentageEveryTenSecondsAndStopAborts)
{
  UpdateProgressRecord record;
  // The first call speaks the total: 2048 KB is 2 megabytes and 0 kilobytes.
  EXPECT_TRUE(CheckUpdatesProgress(2048, 0, &record));
  EXPECT_EQ(spoken(), (Ids{"UPDATE_SIZE", "2_1", "MEGABYTE2", "0", "KYLOBYTE1"}));
  // After 99 ticks the function is still silent, and the hundredth makes the next call speak: 1024
  // of 2048 KB is 50 percent.
  m_keys.ticks(99);
  EXPECT_TRUE(CheckUpdatesProgress(2048, 512, &record));
  EXPECT_EQ(spoken(), Ids{});
  m_keys.ticks(1);
  EXPECT_TRUE(CheckUpdatesProgress(2048, 1024, &record));
  EXPECT_EQ(spoken(), (Ids{"50", "PERCENT3"}));
  EXPECT_EQ(record.lastReceivedKb, 1024u);
  // The interval counts from the last report, so 50 ticks later there is nothing to say, although
  // more data has arrived.
  m_keys.ticks(50);
  EXPECT_TRUE(CheckUpdatesProgress(2048, 1536, &record));
  EXPECT_EQ(spoken(), Ids{});

  const struct {
    int key;
    bool goesOn;
  } keys[] = {{eScanPlay, true}, {eScanJoystickUp, true}, {eScanStop, false}, {eScanForceStop, false}};
  // A false result tells the transfer to end. Keys other than the two stop keys change nothing,
  // but they are taken too, so none stays behind as a pending key.
  for (const auto& k : keys) {
    kbd_replace_pending_key(k.key);
    EXPECT_EQ(CheckUpdatesProgress(2048, 1536, &record), k.goesOn) << k.key;
    EXPECT_EQ(kbd_pending_key(), 0) << "the key is taken: " << k.key;
  }
}

// The address is cut at the first ? or # before the last slash is looked for, so the slash in
// "?token=abc&x=/y" does not count. Escapes stay as they are: "a%2F..%2Fb.zip" is one name without
// a real slash. An empty part, "." and ".." are refused. Without a path, the host is what follows
// the last slash and serves as the name.
TEST(UpdatePackageName, TheNameIsTheLastPartOfThePathAndMustNameAFile)
{
  const struct {
    const char* url;
    const char* name;  // null: refused
  } cases[] = {
      {"https://update.example/updates/kvra302_4902.zip", "kvra302_4902.zip"},
      {"https://update.example/updates/full.zip?token=abc&x=/y", "full.zip"},
      {"https://update.example/updates/full.zip#part/2", "full.zip"},
      {"https://update.example/a%2F..%2Fb.zip", "a%2F..%2Fb.zip"},
      {"https://update.example/updates/", nullptr},
      {"https://update.example/updates/..", nullptr},
      {"https://update.example/updates/.?x", nullptr},
      {"https://update.example", "update.example"},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Filled beforehand to show that a refused address leaves the caller's string untouched.
    std::string name = "unchanged";
    EXPECT_EQ(update_package_file_name(c.url, name), c.name != nullptr) << c.url;
    EXPECT_EQ(name, c.name ? c.name : "unchanged") << c.url;
  }
}

}  // namespace
