/*
 * Answers the zero-configuration calls from one process-wide state guarded by a single mutex,
 * which the "UIO1:" device model uses as well. Query and set copy the preferred list out of and
 * into the interface found by name, while the hooks add interfaces, read the lists or plant
 * errors. A planted error is returned by each later call it covers until it is set to 0 or
 * wzc_reset runs.
 */
#include "platform/wzc/wzcapi.h"

#include "platform/wince/cDeviceModel.h"
#include "platform/wzc/wzc_state.h"

sWzcState& wzc_state()
{
  static sWzcState state;
  return state;
}

DWORD WZCEnumInterfaces(const wchar_t*, std::vector<std::wstring>* names)
{
  if (names == nullptr) return ERROR_INVALID_PARAMETER;
  sWzcState& state = wzc_state();
  std::lock_guard<std::mutex> guard(state.lock);
  // Emptied before the planted error is checked, so a failed call leaves no old names behind.
  names->clear();
  if (state.enumError != 0) return state.enumError;
  for (const auto& entry : state.interfaces) names->push_back(entry.first);
  return ERROR_SUCCESS;
}

// On failure the entry's list is left as it was and outFlags is 0. Flags other than INTF_PREFLIST
// are ignored: the call succeeds, and outFlags shows that nothing was given.
DWORD WZCQueryInterfaceEx(const wchar_t*, DWORD inFlags, INTF_ENTRY_EX* entry, DWORD* outFlags)
{
  if (outFlags != nullptr) *outFlags = 0;
  if (entry == nullptr) return ERROR_INVALID_PARAMETER;
  sWzcState& state = wzc_state();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.interfaceError != 0) return state.interfaceError;
  const auto found = state.interfaces.find(entry->wszGuid);
  if (found == state.interfaces.end()) return ERROR_FILE_NOT_FOUND;
  if ((inFlags & INTF_PREFLIST) != 0) {
    entry->rdStSSIDList = found->second.preferred;
    if (outFlags != nullptr) *outFlags = INTF_PREFLIST;
  }
  return ERROR_SUCCESS;
}

DWORD WZCSetInterfaceEx(const wchar_t*, DWORD inFlags, INTF_ENTRY_EX* entry, DWORD* outFlags)
{
  if (outFlags != nullptr) *outFlags = 0;
  if (entry == nullptr) return ERROR_INVALID_PARAMETER;
  sWzcState& state = wzc_state();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.interfaceError != 0) return state.interfaceError;
  const auto found = state.interfaces.find(entry->wszGuid);
  if (found == state.interfaces.end()) return ERROR_FILE_NOT_FOUND;
  if ((inFlags & INTF_PREFLIST) != 0) {
    // Replaces the whole list, so an empty one removes all preferred networks.
    found->second.preferred = entry->rdStSSIDList;
    if (outFlags != nullptr) *outFlags = INTF_PREFLIST;
  }
  return ERROR_SUCCESS;
}

void wzc_add_interface(const std::wstring& name)
{
  {
    sWzcState& state = wzc_state();
    std::lock_guard<std::mutex> guard(state.lock);
    // operator[] creates a missing interface with its defaults and leaves an existing one
    // unchanged.
    state.interfaces[name];
  }
  // Called after the block has released the state lock, so registration never runs while holding
  // it.
  ndisuio_register();
}

void wzc_reset()
{
  sWzcState& state = wzc_state();
  std::lock_guard<std::mutex> guard(state.lock);
  state.interfaces.clear();
  state.enumError = 0;
  state.interfaceError = 0;
}

std::vector<WZC_WLAN_CONFIG> wzc_preferred_networks(const std::wstring& name)
{
  sWzcState& state = wzc_state();
  std::lock_guard<std::mutex> guard(state.lock);
  const auto found = state.interfaces.find(name);
  return found == state.interfaces.end() ? std::vector<WZC_WLAN_CONFIG>{} : found->second.preferred;
}

void wzc_fail_enum(DWORD error)
{
  std::lock_guard<std::mutex> guard(wzc_state().lock);
  wzc_state().enumError = error;
}

void wzc_fail_interface_calls(DWORD error)
{
  std::lock_guard<std::mutex> guard(wzc_state().lock);
  wzc_state().interfaceError = error;
}
