// WPS, the programming power-on with its flash-done report, statistics and the log codes.
#include "platform/board/wifi/tests/esp_test_support.h"

#include "platform/registry/registry.h"
#include "platform/wince/events.h"
#include "platform/wince/waits.h"

using namespace esptest;

namespace {

// Whether the auto-reset event comes within a host-time bound: the module works on the host,
// and a bound of program time would shrink with the scaled clock.
bool comes(HANDLE event)
{
  // The zero time-out makes each try a poll. A try that finds the event set also resets it, so one
  // true result uses up one signal and the next call needs a new one.
  return scripted_wait_until([event] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; });
}

// Tests talk to the module through the registry under ESP_FIRMWARE_KEY: the helpers write the
// flash configuration there before power-on and read the recorded outcome back afterwards.
class EspModule : public cEspFixture {
protected:
  // Creates the key if it is missing, so it works on an empty registry. A failed ASSERT leaves
  // only this helper; the calling test runs on.
  void setDword(const wchar_t* name, uint32_t value)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  void setText(const wchar_t* name, const std::wstring& text)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator, so a text of three characters is stored as
    // 4 * sizeof(wchar_t) bytes.
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // A missing key or value gives nullopt, so comparing with a number fails instead of passing by
  // accident on a 0.
  std::optional<uint32_t> dword(const wchar_t* name)
  {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, 0, &key) != ERROR_SUCCESS) return std::nullopt;
    uint32_t value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::optional<uint32_t>(value) : std::nullopt;
  }
  std::wstring text(const wchar_t* name)
  {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ESP_FIRMWARE_KEY, 0, 0, &key) != ERROR_SUCCESS) return L"<none>";
    // Zero-filled, so a value shorter than the buffer stays terminated whatever was stored.
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::wstring(value) : L"<none>";
  }

  // A package of four images "abc" (MD5 900150983cd24fb0d6963f7d28e17f72) configured for
  // flashing version 1500, as the firmware updater writes it.
  void configureFlash()
  {
    // Each row ties a file to the two registry values that describe it, its path and its MD5.
    const struct {
      const wchar_t* path;
      const wchar_t* sum;
      const char* file;
    } images[] = {{L"Boot", L"BootMd5", "boot_v1.6.bin"},
                  {L"User1", L"User1Md5", "user1.4096.new.4.bin"},
                  {L"InitData", L"InitDataMd5", "esp_init_data_default.bin"},
                  {L"Blank", L"BlankMd5", "blank.bin"}};
    for (const auto& image : images) {
      // The file is written under a host-style path and registered with backslashes below; both
      // spell the same file. Widening the name character by character works because the names are
      // plain ASCII.
      root.writeFile(std::string("/Internal Card/ESP8266/") + image.file, "abc");
      setText(image.path, L"\\Internal Card\\ESP8266\\" + std::wstring(image.file, image.file + strlen(image.file)));
      // Sums in capitals match too.
      setText(image.sum, image.sum == std::wstring(L"BootMd5") ? L"900150983CD24FB0D6963F7D28E17F72"
                                                               : L"900150983cd24fb0d6963f7d28e17f72");
    }
    // These values must be in place before power-on. ForceUpdate decides whether the package is
    // flashed: with 0 the same configuration boots the runtime.
    setDword(L"TargetVersion", 1500);
    setDword(L"FlashState", 1);
    setDword(L"ForceUpdate", 1);
  }

  // Time-out 0 returns the present state without waiting. The status is handed back even when the
  // call fails, because a wait that runs out still fills it; pass `result` to tell the two apart.
  EspFlashStatus flashStatus(uint32_t timeoutMs, sResult* result = nullptr)
  {
    const uint32_t in[2] = {8, timeoutMs};
    EspFlashStatus status{};
    status.size = sizeof status;
    const sResult done = call(ESP_IOCTL_WAIT_FLASHDONE, in, sizeof in, &status, sizeof status);
    if (result != nullptr) *result = done;
    return status;
  }
};

// Narrows each UTF-16 unit to one char, which is right only for ASCII texts, and stops at the
// first zero or at the end of the array.
std::string errorText(const EspFlashStatus& status)
{
  std::string text;
  for (char16_t unit : status.errorText) {
    if (unit == 0) break;
    text += static_cast<char>(unit);
  }
  return text;
}

TEST_F(EspModule, WpsEndSetsTheNamedEventAndGivesTheScriptedAnswerOrZeros)
{
  bootRuntime();
  // Created before the run starts, so the signal of its end cannot be missed. The second argument,
  // FALSE, makes it auto-reset, which lets the same handle serve the second run below.
  const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, ESP_WPS_EVENT_NAME);
  cEsp8266Model::sWpsAnswer answer{"Дом 5G", "pass phrase", {1, 2, 3, 4, 5, 6}};
  module->setWpsAnswer(answer);
  EspConnectRecord record{};
  // Before any run the answer is empty.
  ASSERT_TRUE(call(ESP_IOCTL_GETWPS, nullptr, 0, &record, sizeof record).ok);
  EXPECT_EQ(record.ssid[0], 0);

  ASSERT_TRUE(call(ESP_IOCTL_STARTWPS, nullptr, 0, nullptr, 0).ok);
  ASSERT_TRUE(comes(event));
  const sResult got = call(ESP_IOCTL_GETWPS, nullptr, 0, &record, sizeof record);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.returned, sizeof record);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.ssid), "Дом 5G");
  EXPECT_STREQ(record.key, "pass phrase");
  EXPECT_EQ(record.bssid[5], 6);

  // `record` still holds the first answer, so the comparison with zeros below proves that the
  // driver overwrites the whole record.
  module->setWpsAnswer(std::nullopt);
  ASSERT_TRUE(call(ESP_IOCTL_STARTWPS, nullptr, 0, nullptr, 0).ok);
  ASSERT_TRUE(comes(event));
  ASSERT_TRUE(call(ESP_IOCTL_GETWPS, nullptr, 0, &record, sizeof record).ok);
  const EspConnectRecord zeros{};
  EXPECT_EQ(memcmp(&record, &zeros, sizeof record), 0);
  CloseHandle(event);
}

TEST_F(EspModule, ALateRouterEndsTheFirstRunsEmptyThenAnswers)
{
  bootRuntime();
  const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, ESP_WPS_EVENT_NAME);
  cEsp8266Model::sWpsAnswer answer{"Home", "pass phrase", {1, 2, 3, 4, 5, 6}};
  // One empty run is used up by the first start only, hence the expected sequence of empty, Home,
  // Home: the answer stays once it has been given.
  answer.emptyRuns = 1;
  module->setWpsAnswer(answer);
  const EspConnectRecord zeros{};
  const char* const expected[] = {"", "Home", "Home"};
  for (const char* ssid : expected) {
    SCOPED_TRACE(ssid);
    ASSERT_TRUE(call(ESP_IOCTL_STARTWPS, nullptr, 0, nullptr, 0).ok);
    ASSERT_TRUE(comes(event));
    EspConnectRecord record{};
    ASSERT_TRUE(call(ESP_IOCTL_GETWPS, nullptr, 0, &record, sizeof record).ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.ssid), ssid);
    // An empty ssid shows only that the first byte is zero; the key and the BSSID must be blank as
    // well.
    if (*ssid == '\0') {
      EXPECT_EQ(memcmp(&record, &zeros, sizeof record), 0);
    }
  }
  CloseHandle(event);
}

TEST_F(EspModule, ProgrammingPowerOnFlashesTheTargetOrFailsWithItsReason)
{
  struct sCase {
    const char* name;
    // Damages one thing in an otherwise good package, so the reported reason can come only from
    // that change.
    std::function<void()> spoil;
    uint32_t state;
    const char* error;
    // A failed flash keeps the module's default 1234; only the good package moves it to the
    // TargetVersion of 1500.
    uint32_t version;
  } const cases[] = {
      {"good package", [] {}, 2, "", 1500},
      {"image changed",
       [this] { root.writeFile("/Internal Card/ESP8266/user1.4096.new.4.bin", "abd"); }, 3,
       "User1 MD5 mismatch", 1234},
      {"image missing", [this] { root.remove("/Internal Card/ESP8266/blank.bin"); }, 3,
       "Blank image unreadable", 1234},
      {"path climbing out", [this] { setText(L"InitData", L"\\..\\..\\etc\\passwd"); }, 3,
       "InitData image unreadable", 1234},
      {"no target", [this] { setDword(L"TargetVersion", 0); }, 3, "TargetVersion invalid", 1234},
      {"write fault",
       [this] { module->setFault(cEsp8266Model::eFaultFlash, true); }, 3, "flash write failed",
       1234},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new module for each case lets the run counters be compared with exact values and drops the
    // previous case's fault.
    make();
    configureFlash();
    // Must follow configureFlash(), which rewrites every file and value and so also repairs what
    // the previous case spoiled, such as the changed User1 image or the removed Blank image.
    c.spoil();
    powerOn(gpio, 320);
    ASSERT_TRUE(scripted_wait_until([] { return driverOpens(); }));
    sResult result;
    const EspFlashStatus status = flashStatus(120000, &result);
    // The wait succeeds even when the flash failed: it reports that the flash ended, and
    // flashState with errorText tell how.
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.returned, sizeof status);
    EXPECT_EQ(status.flashState, c.state);
    EXPECT_EQ(errorText(status), c.error);
    EXPECT_EQ(status.currentVersion, c.version);
    // The registry must agree with the driver's reply, since the outcome is recorded in both
    // places.
    EXPECT_EQ(dword(L"FlashState"), c.state);
    EXPECT_EQ(text(L"FlashError"), std::wstring(c.error, c.error + strlen(c.error)));
    EXPECT_EQ(module->flashRuns(), 1u);
    EXPECT_EQ(module->flashSuccesses(), c.state == 2 ? 1u : 0u);
    // The new firmware answers right away; a failed flash leaves no runtime.
    uint32_t version = 0;
    EXPECT_EQ(call(ESP_IOCTL_GETFWVER, nullptr, 0, &version, 4).ok, c.state == 2);
    if (c.state == 2) {
      EXPECT_EQ(version, 1500u);
    }
    powerDown();
    module.reset();
  }
}

TEST_F(EspModule, FlashStateIsReportedAtOnceAndPowerLossEndsTheFlash)
{
  make();
  configureFlash();
  // An hour of program time, so the flash is still running during all the checks that follow.
  module->setTimings({.flashMs = 3600000});
  powerOn(gpio, 320);
  ASSERT_TRUE(scripted_wait_until([] { return driverOpens(); }));
  EXPECT_TRUE(module->flashActive());
  EXPECT_EQ(dword(L"FlashState"), 1u);
  EXPECT_EQ(flashStatus(0).flashState, 1u);
  EXPECT_EQ(flashStatus(0).targetVersion, 1500u);
  // The driver is already there while flashing, but the runtime is not.
  EXPECT_EQ(waitRuntime(100).ready, 0u);

  sResult result;
  // A wait that runs out fails with ERROR_TIMEOUT and yet fills the record: the state is still 1
  // and the error is 258, WAIT_TIMEOUT.
  const EspFlashStatus status = flashStatus(200, &result);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, ERROR_TIMEOUT);
  EXPECT_EQ(status.flashState, 1u);
  EXPECT_EQ(status.error, 258u);

  // Cutting power ends the flash as a failure, so the registry goes from 1 to 3, and the
  // interrupted run still counts as a run.
  powerDown();
  EXPECT_FALSE(module->flashActive());
  EXPECT_EQ(dword(L"FlashState"), 3u);
  EXPECT_EQ(module->flashRuns(), 1u);
}

TEST_F(EspModule, WithoutForceUpdateThePowerOnBootsTheRuntime)
{
  configureFlash();
  // Overrides the 1 that configureFlash() has just written, so the order of these two calls
  // matters.
  setDword(L"ForceUpdate", 0);
  bootRuntime();
  EXPECT_EQ(flashStatus(0).flashState, 0u);
  EXPECT_EQ(module->flashRuns(), 0u);
  // The driver reports 0 from the module's own state, while the registry value stays as configured
  // because no flash touched it.
  EXPECT_EQ(dword(L"FlashState"), 1u);
}

TEST_F(EspModule, HeldFlashIsWaitedForUntilReleased)
{
  bootRuntime();
  // Makes the module report a flash in progress without a real run; the release lets a waiting
  // caller return with state 0.
  module->setFlashActive(true);
  EXPECT_EQ(flashStatus(0).flashState, 1u);
  module->setFlashActive(false);
  sResult result;
  EXPECT_EQ(flashStatus(1000, &result).flashState, 0u);
  EXPECT_TRUE(result.ok);
}

TEST_F(EspModule, StatisticsCountWhatTheDriverSaw)
{
  bootRuntime();
  // This scan start and the unknown code 99 are the events that words 77 and 21 must each count
  // once.
  ASSERT_TRUE(call(ESP_IOCTL_SCANSTART, nullptr, 0, nullptr, 0).ok);
  EXPECT_EQ(call(99, nullptr, 0, nullptr, 0).error, ERROR_NOT_SUPPORTED);
  const uint32_t in[2] = {8, 1};
  // One extra word behind the record keeps its fill pattern only if the driver writes no further
  // than ESP_STATS_BYTES.
  std::vector<uint32_t> words(ESP_STATS_WORDS + 1, 0xFFFFFFFF);
  const sResult result = call(ESP_IOCTL_GET_STATS, in, sizeof in, words.data(), ESP_STATS_BYTES);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.returned, ESP_STATS_BYTES);
  EXPECT_EQ(words[0], ESP_STATS_BYTES);
  EXPECT_EQ(words[1], 1u);   // drv_stats_version
  EXPECT_EQ(words[21], 1u);  // drv_ioctl_invalid
  EXPECT_EQ(words[25], 1u);  // drv_power_cycle_count
  EXPECT_EQ(words[33], 1234u);  // chip_version
  EXPECT_EQ(words[77], 1u);  // drv_scan_evt_count
  EXPECT_EQ(words[13], 0u);  // drv_sdio_read_fail
  EXPECT_EQ(words[ESP_STATS_WORDS], 0xFFFFFFFFu);
  // A buffer one word too short is refused outright rather than filled in part.
  EXPECT_EQ(call(ESP_IOCTL_GET_STATS, in, sizeof in, words.data(), ESP_STATS_BYTES - 4).error,
            ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(EspModule, LogTransportSetsLevelAndHasNoData)
{
  bootRuntime();
  const uint32_t level[4] = {16, 4, 2000, 1};
  uint32_t reply[5] = {};
  // Only 12 of the 20 bytes are offered here; the array has five words because the log wait below
  // needs them all.
  sResult result = call(ESP_IOCTL_LOG_SET_LEVEL, level, sizeof level, reply, 12);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.returned, 12u);
  EXPECT_EQ(reply[0], 12u);
  EXPECT_EQ(reply[1], 4u);

  const uint32_t wait[2] = {8, 500};
  // With nothing logged the wait runs out, but unlike the flash wait the call succeeds and carries
  // the 258 inside the reply.
  result = call(ESP_IOCTL_LOG_WAIT, wait, sizeof wait, reply, 20);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.returned, 20u);
  EXPECT_EQ(reply[1], 258u);
  EXPECT_EQ(reply[2], 0u);

  // Room for 4 + 1024 words, 4112 bytes, is offered and only the first 16 bytes come back. The
  // fill pattern shows that the zero in read[1] was really written.
  std::vector<uint32_t> read(4 + 1024, 0xAAAAAAAA);
  const uint32_t readIn[2] = {8, 0};
  result = call(ESP_IOCTL_LOG_READ, readIn, sizeof readIn, read.data(), static_cast<DWORD>(read.size() * 4));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.returned, 16u);
  EXPECT_EQ(read[0], 16u);
  EXPECT_EQ(read[1], 0u);
}

}  // namespace
