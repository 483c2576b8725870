// The simulated ESP8266 Wi-Fi module with its SDIO driver "ESP2:". The driver appears only
// after boardctl's power-on sequence on the module's pins (shared power high, reset high,
// card enable pulled low after its high pulse) and a short boot; it disappears when the reset
// or the power pin drops. It answers the driver codes of esp_driver.h over the scripted radio
// world: visible networks, whether joining gives an address, a link-local one or none, the
// router's WPS answer, the firmware version, and faults. An address the module gets is
// published as the adapter "ESP8266 DEVICE 1" of the IP helper, with its gateway.
// A power-on while "ForceUpdate" is set in the firmware key programs the module: the images
// named in the registry are checked against their MD5 sums, then "TargetVersion" runs, or the
// flash fails as scripted. All delays are program time (platform/clock).
// Driver answers: codes of the runtime (connect, scans, WPS start, version, AP state, mode)
// fail with ERROR_NOT_READY until the runtime is up; a handle opened before the module lost
// power fails every code with ERROR_NOT_READY. The runtime wait (39) and the flash wait (33)
// block for at most their time-out; a flash wait that runs out fails with ERROR_TIMEOUT and
// still fills the record (flash state 1, error 258). Mode 0 only queries. A link-local join
// gives 169.254.(1 + BSSID[4] % 254).(1 + BSSID[5] % 254) with gateway "0.0.0.0". The log
// transport sets its level, and its waits run out without data.
#pragma once

#include "platform/board/bus/cGpioModel.h"
#include "platform/wince/cDeviceModel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class cEsp8266Model {
public:
  // A network the module can see.
  struct sNetwork {
    std::string ssid;                 // up to 32 bytes, any bytes
    std::array<uint8_t, 6> bssid{};
    int rssi = -50;                   // dBm
    int authMode = 0;                 // driver authentication mode (esp_driver.h)
    std::string key;                  // what joining needs; ignored for open networks
  };

  // What joining a network (right key) gives.
  enum eJoin {
    eJoinAddress,    // associates, then gets the scripted address
    eJoinLinkLocal,  // associates, then gets 169.254.x.x
    eJoinNoAddress,  // associates, never gets an address
  };

  // What a WPS run gives: a network's credentials, or nothing (the run ends without them).
  // A router that answers late makes the first `emptyRuns` runs end without them.
  struct sWpsAnswer {
    std::string ssid;
    std::string key;
    std::array<uint8_t, 6> bssid{};
    unsigned emptyRuns = 0;
  };

  // Things the module or its driver can be told to get wrong.
  enum eFault {
    eFaultNeverAppears,   // the driver never appears after a power-on
    eFaultRuntimeNotReady,// the runtime wait times out
    eFaultModeStuck,      // mode changes are acknowledged with the old mode
    eFaultScanList,       // ESP_IOCTL_GETSCANLIST fails
    eFaultFirmwareVersion,// ESP_IOCTL_GETFWVER fails
    eFaultFlash,          // programming ends with FlashState 3
    eFaultConnect,        // ESP_IOCTL_CONNECT fails
    eFaultCount
  };

  // Watches the module's pins on the board's GPIO lines (kind 230 uses 100/52/42, the other
  // kinds 101/45/46 for card enable, reset and shared power).
  cEsp8266Model(cGpioModel& gpio, int hardwareKind);
  // Makes "ESP2:" unknown and removes the adapter.
  ~cEsp8266Model();
  cEsp8266Model(const cEsp8266Model&) = delete;
  cEsp8266Model& operator=(const cEsp8266Model&) = delete;

  // ---- scripting the world ----
  void setNetworks(std::vector<sNetwork> networks);
  // Adds a network, or replaces the one with the same SSID.
  void showNetwork(const sNetwork& network);
  // Removes the network; a connection to it drops. False when none has the SSID.
  bool hideNetwork(const std::string& ssid);
  // Changes a visible network's signal; false when none has the SSID.
  bool setRssi(const std::string& ssid, int rssi);
  // Changes the key a network wants; false when none has the SSID.
  bool setKey(const std::string& ssid, const std::string& key);
  std::vector<sNetwork> networks() const;

  void setJoin(eJoin join);
  // Holds the address joining gives, as a DHCP server that has not answered yet: the
  // association comes as usual, its address not before the hold is released (then at once
  // when it was due, as the join script says).
  void holdAddress(bool held);
  // The address and gateway joining gives (defaults 192.168.1.23 and 192.168.1.1). A gateway
  // may carry a port ("127.0.0.1:8080") so that tests reach fake servers.
  void setAddress(const std::string& address, const std::string& gateway);
  // The answer of the next WPS runs, counted anew from here; none: WPS ends without credentials.
  void setWpsAnswer(std::optional<sWpsAnswer> answer);
  // The firmware version the runtime reports (default 1234).
  void setFirmwareVersion(uint32_t version);
  void setFault(eFault fault, bool on);

  // Delays in program-time milliseconds: from the power-on sequence to the driver (default
  // 300), from the driver to the runtime ready (500), from a connect to the association
  // (300), from the association to the address (300), from WPS start to its end (1000), and
  // how long programming writes the flash (3000).
  struct sTimings {
    uint32_t driverMs = 300;
    uint32_t runtimeMs = 500;
    uint32_t associateMs = 300;
    uint32_t addressMs = 300;
    uint32_t wpsMs = 1000;
    uint32_t flashMs = 3000;
  };
  void setTimings(const sTimings& timings);

  // Holds the module's flash "being written" (as a programming power-on does) until released;
  // the flash-state query reports it.
  void setFlashActive(bool active);

  // ---- observing ----
  // What was scripted (keys are not given back).
  eJoin join() const;
  std::string address() const;
  std::string gateway() const;
  bool wpsAnswerSet() const;
  bool fault(eFault fault) const;
  sTimings timings() const;
  bool powered() const;        // the shared power pin is high and the reset released
  bool driverPresent() const;  // "ESP2:" exists
  bool runtimeReady() const;
  uint32_t mode() const;
  bool flashActive() const;
  uint32_t firmwareVersion() const;
  // The SSID the module is associated with; empty when none.
  std::string associatedSsid() const;
  // How many joins were decided (associated, or refused for a missing network, BSSID or key).
  unsigned joinsDecided() const;
  // The driver codes received so far, in order.
  std::vector<DWORD> codes() const;
  // How many programming runs ended, and how many with success.
  unsigned flashRuns() const;
  unsigned flashSuccesses() const;

private:
  friend class cEspDriver;
  struct sState;
  std::shared_ptr<sState> m_state;
};
