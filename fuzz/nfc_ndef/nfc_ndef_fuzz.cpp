// Hands arbitrary bytes to boardctl's NDEF pull callback as a tag's message. The first byte
// chooses the piece length (1 to 256), the second how far the announced message size is off
// (0: exact); the rest is the message. Every message delivered is walked record by record and
// every Wi-Fi credential in it. Broken invariants abort:
// - with the size announced exactly: more than one message delivered, or one that is not the
//   start of the bytes fed; with any size: a message whose bytes are not a run of the bytes
//   fed (pieces beyond an announced size start a new message);
// - a message delivered whose records do not end with ME inside it;
// - a record, a text or a credential field that reaches outside its message or payload.
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/ndef.h"
#include "boardctl/nfc/nfc_ndef.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct sRun {
  const uint8_t* fed = nullptr;
  size_t fedSize = 0;
  bool exact = false;
  int delivered = 0;
};
sRun g_run;

bool inside(const uint8_t* p, size_t n, const uint8_t* base, size_t size)
{
  return p >= base && n <= size && static_cast<size_t>(p - base) <= size - n;
}

// Walks the records; whether the message was complete.
bool walk(const uint8_t* message, size_t size)
{
  return ndef_ForEachRecord(message, size, [&](const NdefRecord& record) {
    fuzz_check(inside(record.type, record.typeLength, message, size));
    fuzz_check(inside(record.payload, record.payloadLength, message, size));
    const std::string_view text = ndef_TextOf(record.payload, record.payloadLength);
    fuzz_check(text.empty() || inside(reinterpret_cast<const uint8_t*>(text.data()), text.size(), record.payload,
                                      record.payloadLength));
    const NdefWifiCredential credential = ndef_WifiCredential(record.payload, record.payloadLength);
    fuzz_check(credential.ssid.size() + credential.key.size() <= record.payloadLength);
    ndef_WalkWifiCredential(record.payload, record.payloadLength, [&](uint16_t, const uint8_t* value, size_t n) {
      fuzz_check(inside(value, n, record.payload, record.payloadLength));
    });
  });
}

void sink(int event, void* data)
{
  fuzz_check(event == 1);
  ++g_run.delivered;
  const auto* message = static_cast<const uint8_t*>(data);
  const size_t size = ndef_MessageSize(message, 65536);
  fuzz_check(size > 0 && size <= g_run.fedSize);
  if (g_run.exact) {
    fuzz_check(std::equal(message, message + size, g_run.fed));
  } else {
    fuzz_check(std::search(g_run.fed, g_run.fed + g_run.fedSize, message, message + size) != g_run.fed + g_run.fedSize);
  }
  fuzz_check(walk(message, size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool once = [] {
    log_level_set(LOG_LEVEL_DEBUG);
    nfc_NdefSetSink(&sink);
    return true;
  }();
  (void)once;
  if (size < 2 || size > 2 + 65535) return 0;
  const size_t pieceLength = size_t{data[0]} + 1;
  const size_t skew = data[1];
  std::vector<uint8_t> message(data + 2, data + size);
  // Announced larger, smaller or exact: the reassembly must hold to what it was given.
  const size_t off = skew >> 1;
  const unsigned announced =
      static_cast<unsigned>(skew & 1 ? message.size() + off : message.size() - std::min(message.size(), off));
  g_run = sRun{message.data(), message.size(), announced == message.size(), 0};
  nfc_NdefReset();
  size_t at = 0;
  do {
    const size_t n = std::min(pieceLength, message.size() - at);
    nfc_NdefPullCallback(n > 0 ? message.data() + at : nullptr, static_cast<unsigned short>(n), announced);
    at += n;
  } while (at < message.size());
  fuzz_check(!g_run.exact || g_run.delivered <= 1);
  // The walk alone, over the bytes as they came.
  walk(message.data(), message.size());
  return 0;
}
