// The simulated USB mobile-broadband modem behind the remote access service: it enumerates
// while plugged and while the USB host supply is on, accepts a dial (after a number of busy
// answers, if told), walks the connection states one per status query and connects when the
// user name and password are those it expects. Process-wide, like the service.
#pragma once

#include "platform/wince/wintypes.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class cDialUpModem {
public:
  // The modem of the process.
  static cDialUpModem& instance();

  // Back to unplugged with the defaults; every connection and entry is forgotten.
  void reset();

  // The name the modem enumerates under unless told otherwise.
  static constexpr const wchar_t* kDefaultName = L"HUAWEI Mobile,cdc";

  // Plugs or unplugs the modem; the name it enumerates under.
  void setPlugged(bool plugged, const std::wstring& name = kDefaultName);
  // Asked before the modem enumerates: whether the USB host supply is on (unset: always).
  void setSupply(std::function<bool()> supplied);
  // Refuses the next `count` dials as a busy port.
  void refuseDials(unsigned count);
  // Credentials the network accepts; empty: any.
  void expectCredentials(const std::wstring& user, const std::wstring& password);
  // Status queries fail from now on with the error (0: they work).
  void failStatusQueries(DWORD error);

  // What the phone book holds for the entry; empty when there is none.
  std::wstring entryDevice(const std::wstring& entry) const;
  std::wstring entryPhoneNumber(const std::wstring& entry) const;
  DWORD entryOptions(const std::wstring& entry) const;
  // The name servers of the entry, as dotted text.
  std::wstring entryNameServers(const std::wstring& entry) const;

  // How many dials were attempted and how many connections are open.
  unsigned dialAttempts() const;
  unsigned openConnections() const;

  // The service's side (ras.cpp).
  bool enumerates() const;
  std::wstring deviceName() const;
  void setEntry(const std::wstring& entry, const std::wstring& deviceName, const std::wstring& phone, DWORD options,
                const std::wstring& nameServers);
  void setDialParams(const std::wstring& entry, const std::wstring& user, const std::wstring& password);
  DWORD dial(const std::wstring& entry, HANDLE& connection);
  DWORD status(HANDLE connection, DWORD& state, DWORD& error);
  DWORD hangUp(HANDLE connection);
  std::vector<std::pair<HANDLE, std::wstring>> connections() const;

private:
  struct sEntry {
    std::wstring device;
    std::wstring phone;
    DWORD options = 0;
    std::wstring nameServers;
    std::wstring user;
    std::wstring password;
  };
  struct sConnection {
    std::wstring entry;
    unsigned polls = 0;
    bool authenticated = true;
  };

  // Everything reset() forgets.
  struct sState {
    bool plugged = false;
    std::wstring name = kDefaultName;
    std::function<bool()> supplied;
    unsigned refusals = 0;
    std::wstring expectedUser;
    std::wstring expectedPassword;
    DWORD statusError = 0;
    unsigned dialAttempts = 0;
    std::map<std::wstring, sEntry> entries;
    std::map<HANDLE, sConnection> connections;
  };

  mutable std::mutex m_lock;
  sState m_state;
  // Handles stay unique across resets, so a stale one never names a new connection.
  uintptr_t m_nextConnection = 0x4200;
};
