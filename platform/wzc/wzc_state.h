// The stand-in's one state: managed interfaces, their preferred networks and what "UIO1:"
// lists for them. Internal to the stand-in.
#pragma once

#include "platform/wzc/ndisuio.h"
#include "platform/wzc/wzcapi.h"

#include <map>
#include <mutex>

struct sWzcInterface {
  std::vector<WZC_WLAN_CONFIG> preferred;
  std::vector<sNdisBss> networks;
  int rssi = -50;
  unsigned scans = 0;
};

struct sWzcState {
  std::mutex lock;
  std::map<std::wstring, sWzcInterface> interfaces;
  DWORD enumError = 0;
  DWORD interfaceError = 0;
};

sWzcState& wzc_state();

// Registers "UIO1:" (once); its model answers for the interfaces of the state.
void ndisuio_register();
