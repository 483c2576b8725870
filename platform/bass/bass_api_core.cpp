// Initialisation, configuration, versions, errors and add-on loading.
#include "platform/bass/bass.h"
#include "platform/bass/bass_fx.h"
#include "platform/bass/bass_handles.h"
#include "platform/bass/bass_state.h"
#include "platform/bass/cBassChannel.h"
#include "platform/bass/cBassDispatcher.h"
#include "platform/bass/cBassOutput.h"

#include <mutex>
#include <set>
#include <string>
#include <strings.h>

namespace {

// One byte for each part: 0x02, 0x04, 0x11 (17 decimal) and 0x00.
constexpr DWORD kVersion = 0x02041100; // 2.4.17.0

// Guards the set behind plugins(); load and free both take it before touching the set.
std::mutex g_pluginMutex;
// Built on the first call, so it doesn't depend on the order in which static objects are
// initialised.
std::set<HPLUGIN>& plugins() {
  static std::set<HPLUGIN> loaded;
  return loaded;
}

// The add-ons whose decoders are built in.
bool builtInPlugin(const char* file) {
  static const char* const kNames[] = {"bass_aac.dll", "bassopus.dll", "bassflac.dll", "basswv.dll"};
  // Only the part after the last slash or backslash counts, compared without regard to case:
  // "addons\BassFlac.DLL" is cut to "BassFlac.DLL" and matches "bassflac.dll".
  std::string path(file);
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const char* known : kNames)
    if (strcasecmp(name.c_str(), known) == 0) return true;
  return false;
}

} // namespace

DWORD BASS_GetVersion() { return kVersion; }

DWORD BASS_FX_GetVersion() { return kVersion; }

int BASS_ErrorGetCode() { return bass_error(); }

// Accepts devices -1, 0 and 1 and merely raises the flag. Outputs come later, one for each played
// channel, when it is registered.
BOOL BASS_Init(int device, DWORD, DWORD, void*, const void*) {
  if (device < -1 || device > 1) return bass_fail(BASS_ERROR_DEVICE, FALSE);
  if (bass_initialised()) return bass_fail(BASS_ERROR_ALREADY, FALSE);
  bass_set_initialised(true);
  return bass_ok(TRUE);
}

BOOL BASS_Free() {
  if (!bass_initialised()) return bass_fail(BASS_ERROR_INIT, FALSE);
  // The loop walks a copy of the handle list, because each free removes an entry from the table. A
  // handle that another thread has freed meanwhile just yields false here.
  for (DWORD handle : bass_channel_handles())
    cBassChannel::freeHandle(handle);
  // Automatic frees and FREE syncs already queued finish before the caller goes on.
  cBassDispatcher::instance().drain();
  // Recordings are channels too and went with the loop above, so recording has to be initialised
  // again as well.
  bass_set_record_initialised(false);
  bass_set_initialised(false);
  return bass_ok(TRUE);
}

BOOL BASS_GetInfo(BASS_INFO* info) {
  if (!bass_initialised()) return bass_fail(BASS_ERROR_INIT, FALSE);
  if (!info) return bass_fail(BASS_ERROR_ILLPARAM, FALSE);
  // Just these two fields are written; the rest of the structure keeps what the caller put there.
  info->minbuf = cBassOutput::queuedMs();
  info->latency = cBassOutput::bufferMs();
  return bass_ok(TRUE);
}

BOOL BASS_SetConfig(DWORD option, DWORD value) {
  if (!bass_config_set(option, value)) return bass_fail(BASS_ERROR_ILLTYPE, FALSE);
  return bass_ok(TRUE);
}

DWORD BASS_GetConfig(DWORD option) {
  // Failure is 0xFFFFFFFF, since 0 is a valid answer: a known option that was never set reads as
  // 0.
  if (!bass_config_known(option)) return bass_fail(BASS_ERROR_ILLTYPE, static_cast<DWORD>(-1));
  return bass_ok(bass_config_get(option, 0));
}

BOOL BASS_SetConfigPtr(DWORD option, const void*) {
  if (!bass_config_ptr_known(option)) return bass_fail(BASS_ERROR_ILLTYPE, FALSE);
  return bass_ok(TRUE);
}

HPLUGIN BASS_PluginLoad(const char* file, DWORD) {
  if (!file || !builtInPlugin(file)) return bass_fail(BASS_ERROR_FILEOPEN, HPLUGIN{0});
  // Nothing is opened. Loading the same name twice gives two handles, and each is freed
  // separately.
  HPLUGIN handle = bass_next_handle();
  std::lock_guard<std::mutex> lock(g_pluginMutex);
  plugins().insert(handle);
  return bass_ok(handle);
}

BOOL BASS_PluginFree(HPLUGIN handle) {
  std::lock_guard<std::mutex> lock(g_pluginMutex);
  if (plugins().erase(handle) == 0) return bass_fail(BASS_ERROR_HANDLE, FALSE);
  return bass_ok(TRUE);
}
