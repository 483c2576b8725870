#include "platform/bass/bass_state.h"

#include "platform/bass/bass_aac.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

thread_local int t_error = BASS_OK;
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_recordInitialised{false};

std::mutex g_configMutex;
std::map<DWORD, DWORD>& configValues() {
  static std::map<DWORD, DWORD> values;
  return values;
}

// The options the program sets: volume curve, network time-out, recording buffer, playlist
// processing, network verification length, pre-buffer wait and AAC pre-scanning.
bool knownOption(DWORD option) {
  switch (option) {
    case BASS_CONFIG_CURVE_VOL:
    case 11:
    case BASS_CONFIG_REC_BUFFER:
    case BASS_CONFIG_NET_PLAYLIST:
    case 23:
    case 60:
    case BASS_CONFIG_AAC_PRESCAN:
      return true;
    default:
      return false;
  }
}

} // namespace

void bass_set_error(int code) { t_error = code; }

int bass_error() { return t_error; }

bool bass_initialised() { return g_initialised; }

void bass_set_initialised(bool on) { g_initialised = on; }

bool bass_record_initialised() { return g_recordInitialised; }

void bass_set_record_initialised(bool on) { g_recordInitialised = on; }

bool bass_config_known(DWORD option) { return knownOption(option); }

bool bass_config_set(DWORD option, DWORD value) {
  if (!knownOption(option)) return false;
  std::lock_guard<std::mutex> lock(g_configMutex);
  configValues()[option] = value;
  return true;
}

DWORD bass_config_get(DWORD option, DWORD fallback) {
  std::lock_guard<std::mutex> lock(g_configMutex);
  auto found = configValues().find(option);
  return found == configValues().end() ? fallback : found->second;
}

// User agent (16, also as UTF-16 with the Unicode flag) and proxy (17).
bool bass_config_ptr_known(DWORD option) {
  return option == 16 || option == 17 || option == (16 | BASS_UNICODE);
}
