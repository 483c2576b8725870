#include "connectivity/nfctags/nfc_tags.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/nfc/ndef.h"
#include "connectivity/nfctags/nfc_tag_state.h"
#include "connectivity/nfctags/nfc_tag_walk.h"
#include "sound/signals/signals.h"

#include <cstring>

namespace {

// boardctl hands a message on in its buffer of this size, and only when the message's records
// end with ME inside it; the walk goes no further than that end.
constexpr size_t kReaderBufferSize = 65536;

// Keeps what the message carried; whether a Bluetooth label was stored. Caller holds the lock.
bool keep(const sNfcTagContent& content)
{
  sNfcTagState& state = nfc_tag_state();
  if (content.text) state.text = *content.text;
  if (content.ssid) state.ssid = *content.ssid;
  if (content.key) state.key = *content.key;
  if (!content.btLabel) return false;
  BridgeNfcState& bridge = bridge_nfc_state();
  std::memcpy(bridge.btDevice, content.btLabel->data(), sizeof bridge.btDevice);
  bridge.pending = true;
  return true;
}

} // namespace

sNfcTagState& nfc_tag_state()
{
  static sNfcTagState state;
  return state;
}

bool nfc_board_has_reader()
{
  return cBoardCtl::cachedBoardKind() == eBoardKindBt;
}

void nfcTagCallback(int event, void* data)
{
  if (event != 1 || data == nullptr) return;
  const auto* message = static_cast<const uint8_t*>(data);
  bool labelStored = false;
  {
    // Held for the whole walk, so that a query never sees half a message.
    cNfcLock lock;
    if (!nfc_tag_state().listening) return;
    nfc_tag_state().messageRead = true;
    const sNfcTagContent content = nfcWalkTagMessage(message, ndef_MessageSize(message, kReaderBufferSize));
    labelStored = keep(content);
    sdlog_message("%s: text %s, network %s, key %zu bytes, label %s", "nfcTagCallback", content.text ? "yes" : "no",
                  content.ssid ? content.ssid->c_str() : "none", content.key ? content.key->size() : size_t{0},
                  labelStored ? "yes" : "no");
  }
  if (labelStored) PlaySignal(eSignalClick, 0, nullptr);
}

void nfcStartListen()
{
  if (!nfc_board_has_reader()) return;
  cNfcLock lock;
  sNfcTagState& state = nfc_tag_state();
  if (state.listening) return;
  // Set first, so that a tag read at once is not dropped.
  state.listening = true;
  if (nfc_Start(&nfcTagCallback) != 0) return;
  // Left set, a failed start would never be tried again.
  state.listening = false;
  sdlog_error("%s: nfc_Start failed", "nfcStartListen");
}

void nfcStopListen()
{
  if (!nfc_board_has_reader()) return;
  {
    cNfcLock lock;
    sNfcTagState& state = nfc_tag_state();
    if (!state.listening) return;
    state.messageRead = false;
    BridgeNfcState& bridge = bridge_nfc_state();
    std::memset(bridge.btDevice, 0, sizeof bridge.btDevice);
    bridge.pending = false;
    state.listening = false;
  }
  // Outside the lock: nfc_Stop waits for the reader's thread, which may be waiting for the
  // lock inside the callback. Cleared above, listening makes that callback do nothing.
  nfc_Stop();
}

bool nfcTrigger()
{
  if (!nfc_board_has_reader()) return false;
  cNfcLock lock;
  const bool read = nfc_tag_state().messageRead;
  nfc_tag_state().messageRead = false;
  return read;
}

bool nfcGetTtsString(std::wstring* text, bool clear)
{
  if (!nfc_board_has_reader() || text == nullptr) return false;
  cNfcLock lock;
  sNfcTagState& state = nfc_tag_state();
  if (!state.listening) return false;
  *text = cu_utf8_to_unicode(state.text);
  const bool available = !state.text.empty();
  if (clear) state.text.clear();
  return available;
}

bool nfcGetBtLabel(uint8_t* record)
{
  if (!nfc_board_has_reader() || record == nullptr) return false;
  cNfcLock lock;
  BridgeNfcState& bridge = bridge_nfc_state();
  if (!bridge.pending) return false;
  std::memcpy(record, bridge.btDevice, sizeof bridge.btDevice);
  bridge.pending = false;
  return true;
}
