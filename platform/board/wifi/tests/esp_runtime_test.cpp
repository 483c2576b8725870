// The module's runtime path: power-on on the pins, the driver, the runtime wait, modes, the
// scan list, joining with its address, the AP state and what power-off takes away.
#include "platform/board/wifi/tests/esp_test_support.h"

using namespace esptest;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class EspRuntime : public cEspFixture {};

// Fetches the whole record for one word, so it needs the driver to be present, and `index` must be
// below ESP_STATS_WORDS because the vector access is unchecked. A failed call is recorded but does
// not stop the test.
uint32_t statsWord(size_t index)
{
  const uint32_t in[2] = {8, 0};
  std::vector<uint32_t> words(ESP_STATS_WORDS);
  const sResult result = call(ESP_IOCTL_GET_STATS, in, sizeof in, words.data(), ESP_STATS_BYTES);
  EXPECT_TRUE(result.ok);
  return words[index];
}

// The word that the statistics test labels drv_power_cycle_count.
constexpr size_t kPowerCycleWord = 25;

TEST_F(EspRuntime, DriverAppearsAfterThePowerOnSequenceOfEachKind)
{
  // The kinds differ in their pins, so the module and the power-on sequence must be given the same
  // kind.
  for (const int kind : {230, 300, 320}) {
    SCOPED_TRACE(kind);
    make(kind);
    EXPECT_FALSE(driverOpens());
    powerOn(gpio, kind);
    // Power shows as soon as the pins are driven, whereas the driver comes later from a timed
    // event and has to be waited for.
    EXPECT_TRUE(module->powered());
    ASSERT_TRUE(scripted_wait_until([] { return driverOpens(); }));
    EXPECT_TRUE(module->driverPresent());
    const EspRuntimeWait reply = waitRuntime(60000);
    EXPECT_EQ(reply.size, sizeof reply);
    EXPECT_EQ(reply.ready, 1u);
    EXPECT_EQ(reply.waitResult, 0u);
    EXPECT_EQ(reply.version, 1234u);
    EXPECT_TRUE(module->runtimeReady());
    EXPECT_EQ(module->mode(), ESP_MODE_NORMAL);
    powerDown();
    // Checked without waiting: the device must be gone by the time the pin change returns.
    EXPECT_FALSE(driverOpens());
    module.reset();
  }
}

TEST_F(EspRuntime, OnlyTheEndOfCardEnablePulseWithPowerAndResetUpStartsTheChip)
{
  make(230);
  const sPins pins = pinsOf(230);
  // The pulse ends while reset is still held, then power comes without a pulse: no boot.
  drive(gpio, pins.enable, 1);
  // Power is up before the pulse ends, so reset at 0 is the one condition unmet when enable falls.
  // Raising reset afterwards does not make up for it, because enable no longer changes.
  drive(gpio, pins.power, 1);
  drive(gpio, pins.enable, 0);
  drive(gpio, pins.reset, 1);
  drive(gpio, pins.reset, 0);
  // The real sequence boots once.
  powerOn(gpio, 230);
  ASSERT_TRUE(scripted_wait_until([] { return driverOpens(); }));
  // An open driver alone would not show an earlier false start; a count of exactly 1 does.
  EXPECT_EQ(statsWord(kPowerCycleWord), 1u);
}

TEST_F(EspRuntime, DroppingResetOrPowerTakesDriverAssociationAndAdapterAway)
{
  for (const bool dropPower : {false, true}) {
    SCOPED_TRACE(dropPower);
    bootRuntime();
    module->setNetworks({network("Home", -40, 3, "secret123")});
    const EspConnectRecord join = joinRecord("Home", "secret123");
    ASSERT_TRUE(call(ESP_IOCTL_CONNECT, &join, sizeof join, nullptr, 0).ok);
    ASSERT_TRUE(scripted_wait_until([] { return espAdapter().has_value(); }));

    // Opened before the drop and kept across it: the driver object holds the state alive for this
    // handle, and its codes must fail rather than reach a module without power.
    const HANDLE stale = CreateFile(L"ESP2:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Either pin alone is enough, so each pass drops just one and leaves the other up.
    drive(gpio, dropPower ? pinsOf(320).power : pinsOf(320).reset, 0);
    EXPECT_FALSE(module->driverPresent());
    EXPECT_FALSE(driverOpens());
    EXPECT_EQ(module->associatedSsid(), "");
    EXPECT_FALSE(espAdapter().has_value());
    uint32_t version = 0;
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(stale, ESP_IOCTL_GETFWVER, nullptr, 0, &version, 4, &returned, nullptr));
    CloseHandle(stale);
    // After the reset pass power is still up and must go down before the next module is built;
    // after the power pass this changes nothing.
    drive(gpio, pinsOf(320).power, 0);
    module.reset();
  }
}

TEST_F(EspRuntime, RuntimeWaitRunsOutWhenTheRuntimeNeverComes)
{
  make();
  // Set before power-on, so the runtime cannot come up first.
  module->setFault(cEsp8266Model::eFaultRuntimeNotReady, true);
  powerOn(gpio, 320);
  ASSERT_TRUE(scripted_wait_until([] { return driverOpens(); }));
  // The time-out is told inside the record: ready is 0, waitResult is 258 (WAIT_TIMEOUT), and the
  // version stays 0 although the module has 1234 configured.
  const EspRuntimeWait reply = waitRuntime(2000);
  EXPECT_EQ(reply.ready, 0u);
  EXPECT_EQ(reply.waitResult, 258u);
  EXPECT_EQ(reply.version, 0u);
  // Codes of the runtime are refused meanwhile.
  uint32_t version = 0;
  const sResult result = call(ESP_IOCTL_GETFWVER, nullptr, 0, &version, sizeof version);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, ERROR_NOT_READY);
}

TEST_F(EspRuntime, DriverThatNeverAppearsLeavesNoDevice)
{
  make();
  module->setFault(cEsp8266Model::eFaultNeverAppears, true);
  // With no delay left before the driver is due, its absence can only come from the fault.
  module->setTimings({.driverMs = 0});
  powerOn(gpio, 320);
  EXPECT_TRUE(module->powered());
  // Looked for as boardctl does, until its power-on time-out of 10 s (program time) passes.
  const uint32_t start = GetTickCount();
  // The unsigned difference of tick counts in the loop stays right when the counter wraps: from
  // 0xFFFFFFF0 to 0x10 it gives 32.
  bool appeared = false;
  while (!appeared && GetTickCount() - start < 10000) appeared = driverOpens();
  EXPECT_FALSE(appeared);
}

TEST_F(EspRuntime, ModeIsSetAndQueried)
{
  bootRuntime();
  // The rows run in order on one module and build on each other: 0 only asks and finds 1, 3 is
  // taken, 0 finds 3, a stuck 2 leaves 3, a free 2 is taken and 7 is refused.
  struct sCase {
    uint32_t requested;
    // A stuck mode still lets the call succeed; only the returned mode shows that nothing changed,
    // so callers must compare it with their request.
    bool stuck;
    bool ok;
    uint32_t current;
  } const cases[] = {
      {0, false, true, 1}, {3, false, true, 3}, {0, false, true, 3}, {2, true, true, 3}, {2, false, true, 2},
      {7, false, false, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.requested);
    module->setFault(cEsp8266Model::eFaultModeStuck, c.stuck);
    uint32_t current = 0;
    const sResult result = call(ESP_IOCTL_SET_OR_QUERY_MODE, &c.requested, 4, &current, 4);
    EXPECT_EQ(result.ok, c.ok);
    // A refused request promises no output, so the 0 in that row is never compared.
    if (c.ok) {
      EXPECT_EQ(result.returned, 4u);
      EXPECT_EQ(current, c.current);
    }
  }
}

TEST_F(EspRuntime, ScanListGivesScriptOrderAndItemLayout)
{
  bootRuntime();
  // The 40-character name is longer than an item reports, so it must come back with a length of
  // 32.
  auto hidden = network(std::string(40, 'x'), -90, 4, "k", 9);
  module->setNetworks({network("Кафе Wi-Fi", -70, 0, "", 1), network("Home", -40, 3, "secret", 2), hidden});
  std::vector<uint8_t> buffer(ESP_SCANLIST_BYTES);
  sResult result = call(ESP_IOCTL_GETSCANLIST, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()));
  ASSERT_TRUE(result.ok);
  // The reply is a 4-byte count followed directly by the items, which is why they are copied out
  // from offset 4 below.
  EXPECT_EQ(result.returned, 4u + 3 * sizeof(EspScanItem));
  uint32_t count = 0;
  memcpy(&count, buffer.data(), 4);
  ASSERT_EQ(count, 3u);
  EspScanItem items[3];
  memcpy(items, buffer.data() + 4, sizeof items);
  // Built from ssidLength, so the length is tested too. It counts UTF-8 bytes, not characters:
  // this name has 10 characters but 4 * 2 + 6 = 14 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(items[0].ssid), items[0].ssidLength), "Кафе Wi-Fi");
  EXPECT_EQ(items[0].rssi, -70);
  EXPECT_EQ(items[0].authMode, 0);
  EXPECT_EQ(items[1].bssid[5], 2);
  EXPECT_EQ(items[1].authMode, 3);
  EXPECT_EQ(items[2].ssidLength, 32);

  // A buffer with room for one item gets one, counted as one.
  result = call(ESP_IOCTL_GETSCANLIST, nullptr, 0, buffer.data(), 4 + sizeof(EspScanItem) + 10);
  ASSERT_TRUE(result.ok);
  // The 10 spare bytes cannot hold a second item, so the count gives what was delivered, not the
  // three networks in the script.
  memcpy(&count, buffer.data(), 4);
  EXPECT_EQ(count, 1u);

  // The fault hits the list only; starting and stopping a scan go on working.
  module->setFault(cEsp8266Model::eFaultScanList, true);
  EXPECT_FALSE(call(ESP_IOCTL_GETSCANLIST, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size())).ok);
  EXPECT_TRUE(call(ESP_IOCTL_SCANSTART, nullptr, 0, nullptr, 0).ok);
  EXPECT_TRUE(call(ESP_IOCTL_SCANSTOP, nullptr, 0, nullptr, 0).ok);
}

// The call succeeds without an association too and then reports connected as 0, so tests can use
// it after a disconnect.
EspApState apState()
{
  EspApState state{};
  state.size = sizeof state;
  EXPECT_TRUE(call(ESP_IOCTL_GET_AP_STATE, nullptr, 0, &state, sizeof state).ok);
  return state;
}

TEST_F(EspRuntime, JoinFollowsNetworkKeyBssidAndJoinScript)
{
  const std::array<uint8_t, 6> otherBssid = {1, 2, 3, 4, 5, 6};
  struct sCase {
    const char* name;
    std::string ssid;
    std::string key;
    // Without a value any access point of that name will do; with one, the network's BSSID must
    // match.
    std::optional<std::array<uint8_t, 6>> bssid;
    cEsp8266Model::eJoin join;
    bool associates;
    std::optional<std::string> address;  // "169.254." for any link-local one
  } const cases[] = {
      {"right key", "Home", "secret123", std::nullopt, cEsp8266Model::eJoinAddress, true, "192.168.1.23"},
      {"open network, any key", "Open Кафе", "whatever", std::nullopt, cEsp8266Model::eJoinAddress, true,
       "192.168.1.23"},
      {"wrong key", "Home", "secret124", std::nullopt, cEsp8266Model::eJoinAddress, false, std::nullopt},
      {"missing network", "Nowhere", "", std::nullopt, cEsp8266Model::eJoinAddress, false, std::nullopt},
      {"other BSSID required", "Home", "secret123", otherBssid, cEsp8266Model::eJoinAddress, false, std::nullopt},
      {"own BSSID required", "Home", "secret123", network("Home", 0, 0, "", 2).bssid, cEsp8266Model::eJoinAddress,
       true, "192.168.1.23"},
      {"link-local", "Home", "secret123", std::nullopt, cEsp8266Model::eJoinLinkLocal, true, "169.254."},
      {"no address", "Home", "secret123", std::nullopt, cEsp8266Model::eJoinNoAddress, true, std::nullopt},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    bootRuntime();
    // The last argument ends up in the BSSID, so the 2 for Home is what the row with its own BSSID
    // matches.
    module->setNetworks({network("Open Кафе", -60, 0, "", 1), network("Home", -40, 3, "secret123", 2)});
    module->setJoin(c.join);
    const EspConnectRecord join = joinRecord(c.ssid, c.key, c.bssid);
    // Accepting the request says nothing about the join: even a wrong key or a missing network is
    // accepted here and decided later.
    ASSERT_TRUE(call(ESP_IOCTL_CONNECT, &join, sizeof join, nullptr, 0).ok);
    // Refused joins are counted as well, so the negative rows are checked after the decision and
    // not merely before it. Each pass has a new module, hence exactly 1.
    ASSERT_TRUE(scripted_wait_until([&] { return module->joinsDecided() == 1; }));
    EXPECT_EQ(module->associatedSsid(), c.associates ? c.ssid : "");
    const EspApState state = apState();
    EXPECT_EQ(state.connected, c.associates ? 1u : 0u);
    if (c.associates) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.ssid), state.ssidLength), c.ssid);
      EXPECT_EQ(state.rssi, c.ssid == "Home" ? -40 : -60);
    }
    if (c.address) {
      ASSERT_TRUE(scripted_wait_until([] { return espAdapter().has_value(); }));
      // rfind with position 0 returns 0 only if the text starts with the prefix, so "169.254."
      // matches any link-local address and a full address matches itself.
      EXPECT_EQ(espAdapter()->first.rfind(*c.address, 0), 0u) << espAdapter()->first;
    } else if (c.associates) {
      // The address step comes after the association; a disconnect ends the attempt for good.
      EXPECT_TRUE(call(ESP_IOCTL_DISCONNECT, nullptr, 0, nullptr, 0).ok);
      EXPECT_FALSE(espAdapter().has_value());
    } else {
      EXPECT_FALSE(espAdapter().has_value());
    }
    powerDown();
    module.reset();
  }
}

TEST_F(EspRuntime, AddressCarriesScriptedGatewayAndGoesWithDisconnectOrHiding)
{
  bootRuntime();
  module->setNetworks({network("Home", -40, 3, "secret123")});
  // The gateway is passed on as plain text, so a port written into it must reach the adapter
  // unchanged.
  module->setAddress("10.0.0.5", "127.0.0.1:8080");
  const EspConnectRecord join = joinRecord("Home", "secret123");

  ASSERT_TRUE(call(ESP_IOCTL_CONNECT, &join, sizeof join, nullptr, 0).ok);
  ASSERT_TRUE(scripted_wait_until([] { return espAdapter().has_value(); }));
  EXPECT_EQ(espAdapter()->first, "10.0.0.5");
  EXPECT_EQ(espAdapter()->second, "127.0.0.1:8080");
  EXPECT_TRUE(call(ESP_IOCTL_DISCONNECT, nullptr, 0, nullptr, 0).ok);
  // The adapter must be gone when the disconnect returns, so there is no wait here.
  EXPECT_FALSE(espAdapter().has_value());
  EXPECT_EQ(apState().connected, 0u);

  ASSERT_TRUE(call(ESP_IOCTL_CONNECT, &join, sizeof join, nullptr, 0).ok);
  ASSERT_TRUE(scripted_wait_until([] { return espAdapter().has_value(); }));
  EXPECT_TRUE(module->hideNetwork("Home"));
  // The first call removed the network, so a second one finds nothing to hide.
  EXPECT_FALSE(module->hideNetwork("Home"));
  EXPECT_FALSE(espAdapter().has_value());
  EXPECT_EQ(module->associatedSsid(), "");
}

TEST_F(EspRuntime, AHeldAddressComesOnlyOnceReleasedAndNotForACancelledJoin)
{
  bootRuntime();
  module->setNetworks({network("Home", -40, 3, "secret123")});
  // Held before the connect, otherwise the address could arrive first.
  module->holdAddress(true);
  const EspConnectRecord join = joinRecord("Home", "secret123");
  ASSERT_TRUE(call(ESP_IOCTL_CONNECT, &join, sizeof join, nullptr, 0).ok);
  // Holding delays only the address; the association itself goes ahead and shows as connected.
  ASSERT_TRUE(scripted_wait_until([&] { return module->joinsDecided() == 1; }));
  EXPECT_EQ(apState().connected, 1u);
  // Well past the time the address was due, on the program's clock: still none.
  Sleep(module->timings().addressMs * 4);
  EXPECT_FALSE(espAdapter().has_value());
  // The address came due during the hold and was remembered for its join, so the release hands it
  // out.
  module->holdAddress(false);
  ASSERT_TRUE(scripted_wait_until([] { return espAdapter().has_value(); }));
  EXPECT_EQ(espAdapter()->first, "192.168.1.23");

  // A join that ended while its address was held gives none on the release.
  EXPECT_TRUE(call(ESP_IOCTL_DISCONNECT, nullptr, 0, nullptr, 0).ok);
  module->holdAddress(true);
  ASSERT_TRUE(call(ESP_IOCTL_CONNECT, &join, sizeof join, nullptr, 0).ok);
  // The counter runs on over the module's life, so the second join brings it to 2.
  ASSERT_TRUE(scripted_wait_until([&] { return module->joinsDecided() == 2; }));
  // Lets the address come due while held, so the disconnect has a remembered address to cancel and
  // not just a pending timer.
  Sleep(module->timings().addressMs * 4);
  EXPECT_TRUE(call(ESP_IOCTL_DISCONNECT, nullptr, 0, nullptr, 0).ok);
  // The disconnect made the remembered attempt out of date, so the release must not bring its
  // address back.
  module->holdAddress(false);
  EXPECT_FALSE(espAdapter().has_value());
  EXPECT_EQ(apState().connected, 0u);
}

TEST_F(EspRuntime, ConnectFaultAndShortRecordAreRefused)
{
  bootRuntime();
  module->setNetworks({network("Home", -40, 3, "secret123")});
  const EspConnectRecord join = joinRecord("Home", "secret123");
  // One byte short is already refused; a record is not accepted in part.
  EXPECT_EQ(call(ESP_IOCTL_CONNECT, &join, sizeof join - 1, nullptr, 0).error, ERROR_INVALID_PARAMETER);
  module->setFault(cEsp8266Model::eFaultConnect, true);
  EXPECT_EQ(call(ESP_IOCTL_CONNECT, &join, sizeof join, nullptr, 0).error, ERROR_GEN_FAILURE);
  // Both requests were turned down at the call itself, so no join was ever decided.
  EXPECT_EQ(module->joinsDecided(), 0u);
}

TEST_F(EspRuntime, FirmwareVersionOnlyFromTheRuntime)
{
  bootRuntime();
  // Changed while the runtime is up: the next query must give the new number without another boot.
  module->setFirmwareVersion(4321);
  uint32_t version = 0;
  sResult result = call(ESP_IOCTL_GETFWVER, nullptr, 0, &version, sizeof version);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.returned, 4u);
  EXPECT_EQ(version, 4321u);
  // The runtime is still up here, so the failure comes from the fault and not from a missing
  // runtime.
  module->setFault(cEsp8266Model::eFaultFirmwareVersion, true);
  EXPECT_FALSE(call(ESP_IOCTL_GETFWVER, nullptr, 0, &version, sizeof version).ok);
}

}  // namespace
