// Walks arbitrary bytes as a tag's message, once over all of them and once over the message
// as boardctl checks it (up to its ME record). Broken invariants abort:
// - a text, SSID or key that is not a run of the bytes walked;
// - a Bluetooth label whose name is longer than 127 bytes, is not a run of the bytes or is
//   not terminated inside the record;
// - the walk over the checked message finding anything the walk over all bytes did not.
#include "boardctl/nfc/ndef.h"
#include "connectivity/nfctags/nfc_tag_walk.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

bool runOf(const std::string& value, const uint8_t* data, size_t size)
{
  if (value.empty()) return true;
  const auto* first = reinterpret_cast<const uint8_t*>(value.data());
  return std::search(data, data + size, first, first + value.size()) != data + size;
}

void check(const std::optional<std::string>& value, const uint8_t* data, size_t size)
{
  if (value) fuzz_check(runOf(*value, data, size));
}

void checkContent(const sNfcTagContent& content, const uint8_t* data, size_t size)
{
  check(content.text, data, size);
  check(content.ssid, data, size);
  check(content.key, data, size);
  if (!content.btLabel) return;
  const std::string name = nfcBtRecordName(*content.btLabel);
  fuzz_check(name.size() <= NFC_BT_NAME_MAX);
  fuzz_check(runOf(name, data, size));
  fuzz_check(content.btLabel->back() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const sNfcTagContent all = nfcWalkTagMessage(data, size);
  checkContent(all, data, size);
  const size_t checked = ndef_MessageSize(data, size);
  if (checked == 0) return 0;
  const sNfcTagContent message = nfcWalkTagMessage(data, checked);
  checkContent(message, data, checked);
  // The walk ends at ME, so the bytes after the message change nothing.
  fuzz_check(message.text == all.text && message.ssid == all.ssid && message.key == all.key &&
             message.btLabel == all.btLabel);
  return 0;
}
