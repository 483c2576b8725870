// Reassembly of NDEF messages from the library's pieces, and the log of their records.
#include "boardctl/nfc/nfc_ndef.h"

#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/ndef.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>

namespace {

// Collects the pieces of an NDEF message in one static buffer, passes the finished message to the
// sink and then logs its records. A message that comes whole skips the collecting, but both paths
// end in the same delivery step, which drops a message whose records do not end properly. The
// counters beside the buffer carry the state from one callback to the next, so they have to be
// reset between tags.
constexpr size_t kBufferSize = 65536;

// Touched only by the discovery thread (and by a test that drives the callback alone).
struct sReassembly {
  // Reused for each message: the pointer the sink receives is valid only until the next piece is
  // copied in.
  std::array<uint8_t, kBufferSize> buffer;
  size_t size;
  size_t received;
  // Bytes still to come; nonzero means a message is being collected, and then received + pending
  // equals size.
  size_t pending;
};
sReassembly g_message{};

// Atomic because it is set by the thread that starts the reader and loaded by the one that
// delivers.
std::atomic<NFC_TAG_CALLBACK> g_sink{nullptr};

// The format needs a %.*s, which takes the count as an int before the pointer; payload bytes have
// no terminating zero.
void logText(const char* format, const uint8_t* bytes, size_t count)
{
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, format, static_cast<int>(count), reinterpret_cast<const char*>(bytes));
}

void dump(const NdefRecord& record, const char* label)
{
  log_hexdump(GetLogger(), LOG_LEVEL_INFO, LOG_PREFIX_NFC, record.payload, record.payloadLength, label);
}

void logWifi(const NdefRecord& record)
{
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "Received WIFI credentials:");
  ndef_WalkWifiCredential(record.payload, record.payloadLength, [](uint16_t type, const uint8_t* value, size_t n) {
    switch (type) {
    case NDEF_WSC_SSID:
      logText("SSID = %.*s", value, n);
      break;
    case NDEF_WSC_AUTH_TYPE:
      // The value is two bytes, high byte first, and the name depends on the low one, hence the
      // length check.
      if (n >= 2) BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "Authenticate Type: %s", ndef_WifiAuthName(value[1]));
      break;
    case NDEF_WSC_ENCRYPTION_TYPE:
      if (n >= 2) BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "Encryption Type: %s", ndef_WifiEncryptionName(value[1]));
      break;
    case NDEF_WSC_NETWORK_KEY:
      // The key itself never reaches the log.
      BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "Network key: %s", std::string(n, '#').c_str());
      break;
    default:
      break;
    }
  });
}

void logRecord(const NdefRecord& record)
{
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "NFC: --- NDEF record received:");
  const uint8_t* p = record.payload;
  const size_t n = record.payloadLength;
  switch (record.kind) {
  case eNdefKindText: {
    // For the payload 02 65 6E 48 69 the status byte gives a two-byte language code, so three
    // bytes are skipped and "Hi" is logged.
    const std::string_view text = ndef_TextOf(p, n);
    logText("Text record: %.*s", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return;
  }
  case eNdefKindUri:
    // Without a prefix code n - 1 would wrap; the empty record goes to the dump at the end
    // instead.
    if (n == 0) break;
    // A first byte of 5 followed by "112" logs as tel:112.
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "URI record: %s%.*s", ndef_UriPrefix(p[0]), static_cast<int>(n - 1),
         reinterpret_cast<const char*>(p + 1));
    return;
  case eNdefKindHandoverSelect:
  case eNdefKindHandoverRequest:
    if (n == 0) break;
    // Major version in the high four bits, minor in the low four: 0x12 logs as 1.2.
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, record.kind == eNdefKindHandoverSelect ? "Handover select version %d.%d"
                                                                                : "Handover request version %d.%d",
         p[0] >> 4, p[0] & 0x0F);
    return;
  case eNdefKindVCard:
    logText("vCard: %.*s", p, n);
    return;
  case eNdefKindWifi:
    logWifi(record);
    return;
  case eNdefKindBluetooth:
    dump(record, "BT Handover payload: ");
    return;
  case eNdefKindBluetoothLe:
    dump(record, "BLE Handover payload: ");
    return;
  case eNdefKindBluetoothLeSecure:
    dump(record, "BLE SECURE Handover payload: ");
    return;
  case eNdefKindTextToSpeak:
    dump(record, "TTS Handover payload: ");
    return;
  default:
    break;
  }
  dump(record, "Unsupported NDEF record, cannot parse: ");
}

// Hands a whole message on, only when its records end inside it.
void deliver(size_t size)
{
  // The sink gets a pointer without a length, so bytes left from a longer earlier message are
  // cleared behind this one.
  memset(g_message.buffer.data() + size, 0, kBufferSize - size);
  if (!ndef_MessageComplete(g_message.buffer.data(), size)) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_NFC, "NFC: NDEF message of %u bytes is malformed, not delivered",
         static_cast<unsigned>(size));
    return;
  }
  const NFC_TAG_CALLBACK sink = g_sink.load();
  // Runs on the calling thread, so no further piece is taken until the sink returns.
  if (sink != nullptr) sink(1, g_message.buffer.data());
  nfc_LogNdefRecords(g_message.buffer.data(), size);
}

} // namespace

void nfc_NdefSetSink(NFC_TAG_CALLBACK callback)
{
  g_sink = callback;
}

void nfc_NdefReset()
{
  // The buffer's bytes stay as they are; the pull callback relies on this when it resets before
  // delivering.
  g_message.pending = 0;
  g_message.received = 0;
  g_message.size = 0;
}

void nfc_NdefPullCallback(unsigned char* piece, unsigned short pieceLength, unsigned int messageSize)
{
  if (piece == nullptr || pieceLength == 0) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_NFC, "Provisioned buffer size too small or NDEF message empty");
    return;
  }
  // While a message is being collected, the piece counts as its continuation and messageSize is
  // not looked at.
  if (g_message.pending != 0) {
    // Never beyond the size the first piece announced.
    const size_t n = std::min<size_t>(pieceLength, g_message.size - g_message.received);
    memcpy(g_message.buffer.data() + g_message.received, piece, n);
    g_message.received += n;
    // Limited like the copy, so the subtraction cannot wrap: with 300 bytes announced and 250
    // received, a piece of 60 adds 50 and leaves pending at 0.
    g_message.pending -= std::min<size_t>(pieceLength, g_message.pending);
    if (g_message.pending != 0) {
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_NFC, "Receiving Ndef fragmented message, pending reception of %d bytes",
           static_cast<int>(g_message.pending));
      return;
    }
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_NFC, "Received complete Ndef fragmented message");
    // Saved first, because the reset clears received.
    const size_t size = g_message.received;
    nfc_NdefReset();
    deliver(size);
    return;
  }
  if (pieceLength < messageSize) {
    // Checked before anything is stored; later pieces are bounded by size, so this check keeps
    // them inside the buffer too.
    if (messageSize > kBufferSize) {
      BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_NFC, "Provisioned buffer size too small");
      return;
    }
    memcpy(g_message.buffer.data(), piece, pieceLength);
    g_message.size = messageSize;
    g_message.received = pieceLength;
    g_message.pending = messageSize - pieceLength;
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_NFC,
         "Receiving Ndef fragmented message (size = %d bytes), pending reception of %d bytes",
         static_cast<int>(messageSize), static_cast<int>(g_message.pending));
    return;
  }
  // No size check is needed here: an unsigned short reaches 65535 at most, one less than the
  // buffer holds.
  memcpy(g_message.buffer.data(), piece, pieceLength);
  deliver(pieceLength);
}

void nfc_LogNdefRecords(const uint8_t* message, size_t size)
{
  // Completeness is checked before the first visit, so a malformed message logs no records at all.
  ndef_ForEachRecord(message, size, &logRecord);
}
