/*
 * Wraps one controller in sets of callable hooks, so that menus, label pairing, service and key
 * code reach it without holding the object themselves. Most closures keep a reference to the
 * controller, which must therefore outlive every installed copy. States cross the boundary as
 * plain int and state names as std::string.
 */
#include "connectivity/bluetooth/bt_hooks.h"

#include "connectivity/bluetooth/bt_do_connect.h"

#include <algorithm>

namespace {

constexpr uint32_t kMsPerTick = 100;

}  // namespace

BtControllerHooks bt_controller_hook_set(cBtConnCtrl2& controller)
{
  BtControllerHooks hooks;
  hooks.state = [&controller](BtDeviceRecord* connected) { return int(controller.state(connected)); };
  hooks.audioBtScan = [&controller](int flag) {
    // The worker has to run before the wish is posted. Ending a scan needs no start, and
    // StartWorker leaves a running worker alone.
    if (flag != 0) controller.StartWorker();
    controller.audioBtScan(flag != 0);
  };
  hooks.audioBtGetDevicesList = [&controller](std::vector<BtDeviceRecord>& devices) {
    return controller.audioBtGetDevicesList(devices);
  };
  hooks.btDoConnect = [&controller](const BtDeviceRecord& device, int unused, int timeoutTicks) {
    // Negative limits become 0 before the unsigned conversion, which would otherwise make them
    // huge. A limit of 1200 ticks gives 120000 ms.
    const uint32_t ticks = timeoutTicks > 0 ? uint32_t(timeoutTicks) : 0;
    return bt_do_connect(controller, device, unused, ticks * kMsPerTick);
  };
  hooks.btDoDisconnect = [&controller](bool speak) { return bt_do_disconnect(controller, speak); };
  return hooks;
}

NfcBtPairingHooks bt_nfc_pairing_hook_set(cBtConnCtrl2& controller)
{
  NfcBtPairingHooks hooks;
  hooks.state = [&controller] { return int(controller.state()); };
  hooks.stateName = [](int state) { return std::string(cBtConnCtrl2::stateName(state)); };
  hooks.connect = [&controller](const uint8_t* record, uint32_t limitMs) {
    BtDeviceRecord device;
    // The caller's buffer must hold at least BT_DEVICE_RECORD_SIZE bytes, as no length comes with
    // it.
    std::copy(record, record + BT_DEVICE_RECORD_SIZE, device.bytes);
    return bt_do_connect(controller, device, 0, limitMs);
  };
  hooks.disconnect = [&controller](bool speak) { return bt_do_disconnect(controller, speak); };
  return hooks;
}

ServiceHooks bt_service_hook_set(cBtConnCtrl2& controller)
{
  ServiceHooks hooks;
  hooks.btEnableReflash = [&controller] { controller.enableReflash(); };
  hooks.btStartWorker = [&controller] { controller.StartWorker(); };
  return hooks;
}

BtKeyboardCalls bt_keyboard_calls(cBtConnCtrl2& controller)
{
  BtKeyboardCalls calls;
  calls.state = [&controller] { return int(controller.state()); };
  calls.stateName = [](int state) { return std::string(cBtConnCtrl2::stateName(state)); };
  calls.audioOff = [&controller] { controller.audioBtOff(); };
  return calls;
}

std::function<int()> bt_remote_button_call(cBtConnCtrl2& controller)
{
  return [&controller] { return controller.GetButton(); };
}
