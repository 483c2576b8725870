/*
 * Keeps the installed NFC operations, the shared tag state and its lock as function-local statics,
 * each created on first use.
 */
#include "app/bridge/nfc_hooks.h"

#include "app/hooks/cHookSlot.h"

#include <mutex>

namespace {

cHookSlot<BridgeNfcHooks>& slot()
{
  static cHookSlot<BridgeNfcHooks> hooks;
  return hooks;
}

std::recursive_mutex& stateLock()
{
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

BridgeNfcHooks bridge_nfc_hooks_install(BridgeNfcHooks hooks) { return slot().install(std::move(hooks)); }

BridgeNfcHooks bridge_nfc_hooks() { return slot().get(); }

// Takes no lock itself; the caller holds it while using the reference.
BridgeNfcState& bridge_nfc_state()
{
  static BridgeNfcState state{};
  return state;
}

void bridge_nfc_lock() { stateLock().lock(); }

void bridge_nfc_unlock() { stateLock().unlock(); }
