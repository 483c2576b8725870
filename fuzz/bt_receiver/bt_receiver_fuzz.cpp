// Hands arbitrary bytes to the Bluetooth controller's receiver as the module's link delivers
// them. The first byte chooses the piece length (1 to 256); the rest is the stream. Broken
// invariants abort:
// - a listed or collected device whose name does not end inside its record;
// - a response outcome other than waiting, done or bad (nothing here times out);
// - a remote key that is not a byte.
#include "connectivity/bluetooth/tests/bt_fakes.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void checkRecords(const std::vector<BtDeviceRecord>& records)
{
  for (const BtDeviceRecord& record : records) fuzz_check(record.bytes[BT_DEVICE_RECORD_SIZE - 1] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  if (size == 0) return 0;
  const size_t piece = size_t(data[0]) + 1;
  bt_test::cFakeBtBoard board;
  cBtConnCtrl2 controller(board);
  BtControllerProbe probe{controller};
  probe.awaitResponse(kBtOpConnect);
  for (size_t at = 1; at < size; at += piece) {
    controller.bt_Serial_clb(data + at, std::min(piece, size - at));
  }
  checkRecords(probe.devices());
  checkRecords(probe.scanResults());
  fuzz_check(probe.response() <= eBtResponseBad);
  fuzz_check(probe.button() >= 0 && probe.button() <= 0xFF);
  return 0;
}
