/*
 * Lets callers on several threads use boardctl through a single worker thread. A caller takes the
 * bridge lock, fills the one request slot, sets the request event and blocks on the done event;
 * the worker makes the library call, stores the result word and sets the done event. The worker
 * must have been started through getInstance(true), otherwise a request returns 0 at once.
 * Stopping uses the same two events and then joins the thread. The poll for the internal disk
 * after sleep is the one library call that this class makes on the caller's own thread.
 */
#include "app/bridge/cBoardCtl.h"

#include "app/bridge/nfc_hooks.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"
#include "storage/kvradb/cCompexDbWrapper.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// One request in flight: the caller writes it before the request event, the worker writes the
// result before the done event.
struct Request {
  // Only the id is atomic; the argument and result words are plain, and the two events order the
  // access to them.
  std::atomic<int32_t> id{eFunc_none};
  uintptr_t args[3] = {0, 0, 0};
  // Not cleared between requests: a call that stores nothing leaves the previous word here, so its
  // wrapper must ignore the result.
  uintptr_t result = 0;
};

// Bounds the wait for the internal disk after sleep when no worker can have woken the board.
constexpr uint32_t kDeadWakeWaitMs = 10000;
// How long going to sleep waits for the database worker's sync of the last commits.
constexpr uint32_t kCommitsSyncedWaitMs = 5000;

// Null selects the library's table. Only the pointer is kept, so a replacement table must outlive
// its use.
const BoardCtlCalls* g_calls = nullptr;
Request g_request;
std::atomic<bool> g_exit{false};
std::atomic<bool> g_ready{false};
// Set when boardctl's bring-up fails or the worker's wait fails; from then on requests return 0
// and getInstance(true) no longer tries to start.
std::atomic<bool> g_dead{false};
// True from a completed start until the worker has been joined; g_ready is only the worker's
// signal to the waiting _init.
std::atomic<bool> g_started{false};
HANDLE g_requestEvent = nullptr;
HANDLE g_doneEvent = nullptr;
std::thread g_worker;

// Recursive because audioSetPassThrough holds it while it calls request, which locks again.
std::recursive_mutex g_lock;
uint32_t g_lockTick = 0;
DWORD g_lockTid = 0;
const char* g_lockCaller = "?";

// Records that the query was made, not that it succeeded: a failed one is remembered as well and
// not repeated.
bool g_hwAsked = false;
bool g_hwOk = false;
uint16_t g_shBoard = 0;
uint16_t g_shSTM = 0;
std::atomic<int> g_boardKind{eBoardKindBasic};

// -1 unknown, else the last pass-through state that the board took.
int g_passThrough = -1;
// Atomic because setVolumeBytes stores them without the bridge lock.
std::atomic<uint8_t> g_speakerVolume{0};
std::atomic<uint8_t> g_headphoneVolume{0};

const BoardCtlCalls& calls() { return g_calls ? *g_calls : boardctl_library_calls(); }

// boardctl requires a log sink at start; this one drops its messages.
void silentLog(int, const char*) {}

// Runs the request's boardctl call on the worker thread.
void runRequest(int32_t id, const uintptr_t* a, uintptr_t& result)
{
  const BoardCtlCalls& c = calls();
  auto text = [&](int i) { return reinterpret_cast<char*>(a[i]); };
  switch (id) {
    case eFunc_user_getver: result = c.user_getver(text(0), int(a[1])); break;
    case eFunc_user_gethardware:
      c.user_getHardware(reinterpret_cast<short*>(a[0]), reinterpret_cast<short*>(a[1]));
      result = 1;
      break;
    case eFunc_user_setled: result = c.user_setled(0, int(a[0])); break;
    case eFunc_user_pushtime: result = c.user_pushtime(); break;
    case eFunc_user_setalarm:
      result = c.user_setalarm(uint8_t(a[0]), uint8_t(a[1]), a[2] ? 1 : 0);
      break;
    case eFunc_user_GetExtDisk: result = c.user_GetExtDisk(text(0), int(a[1])); break;
    case eFunc_user_GetIntDisk: result = c.user_GetIntDisk(text(0), int(a[1])); break;
    case eFunc_user_GetUsbDisk:
      // Leaves an empty string in the buffer if the board writes no path.
      if (a[1] > 0) text(0)[0] = '\0';
      result = c.user_GetUSBDisk(text(0), int(a[1]));
      break;
    case eFunc_user_GetCdDisk: result = c.user_GetCDDisk(text(0), int(a[1])); break;
    case eFunc_audio_IsPhoneJack: result = c.audio_IsPhoneJack(); break;
    case eFunc_audio_IsLineInJack: result = c.audio_IsLineInJack(); break;
    case eFunc_audio_SelectOutput: result = c.audio_SelectOutput(int(a[0]), a[1] ? 1 : 0); break;
    case eFunc_audio_SelectRecord: result = c.audio_SelectRecord(int(a[0])); break;
    case eFunc_audio_SetPassThrough: result = c.audio_SetPassThrough(a[0] ? 1 : 0); break;
    case eFunc_audio_UpdateVolume:
      // One byte serves both volume arguments of an output: the first request word for the
      // speaker, the second for the headphones.
      c.audio_SetVolumeSpk(int(a[0]), int(a[0]));
      c.audio_SetVolumeHP(int(a[1]), int(a[1]));
      result = 1;
      break;
    case eFunc_audio_SetEq:
      result = c.audio_SetEq(reinterpret_cast<const unsigned char*>(a[0]), a[1] ? 1 : 0);
      break;
    case eFunc_power_sleep:
      // A device asleep may never wake (the battery runs out): what was stored is on the card.
      cCompexDbWrapper::waitCommitsSyncedOfInstance(kCommitsSyncedWaitMs);
      result = c.power_sleep();
      break;
    case eFunc_power_off:
      // The commits that the database worker would sync go to the card before the power does.
      cCompexDbWrapper::endCommitSyncOfInstance();
      // Closed while the card still has power, since nothing can be written after the next call.
      MyLoggerBase::instance().close();
      c.power_off();
      result = 1;
      break;
    case eFunc_power_getstatus: {
      int status = 0;
      c.power_getstatus(&status);
      result = uint32_t(status);
      break;
    }
    case eFunc_fmradio_init: result = c.fmradio_init(); break;
    case eFunc_fmradio_deinit: c.fmradio_deinit(); break;
    case eFunc_fmradio_config: c.fmradio_config(reinterpret_cast<int*>(a[0])); break;
    case eFunc_fmradio_scan:
      // The cast through 32 bits keeps the sign recoverable: -1 travels as 0xFFFFFFFF and
      // fmradioScan turns it back into -1.
      result = uint32_t(c.fmradio_scan(reinterpret_cast<unsigned short*>(a[0]), int(a[1])));
      break;
    case eFunc_fmradio_setfreq: result = c.fmradio_setfreq(uint16_t(a[0])) & 0xFFFFu; break;
    case eFunc_fmradio_seek: result = c.fmradio_seek(a[0] ? 1 : 0) & 0xFFFFu; break;
    case eFunc_usbmodem_init:
      result = c.usbmodem_init(reinterpret_cast<const char*>(a[0]), reinterpret_cast<const char*>(a[1]),
                               reinterpret_cast<const char*>(a[2]));
      break;
    case eFunc_usbmodem_deinit: result = c.usbmodem_deinit(); break;
    case eFunc_user_exsdinfo: result = c.user_exsdinfo(text(0), text(1)); break;
    case eFunc_user_usbinfo: result = c.user_usbinfo(text(0)); break;
    case eFunc_usb_host: c.usb_host(a[0] ? 1 : 0); break;
    case eFunc_setLogLevel: c.user_loglevel_set(int(a[0])); break;
    case eFunc_nfcStartStopListen: {
      // Works on a copy, so the operation stays alive during the call even if others are installed
      // meanwhile.
      BridgeNfcHooks nfc = bridge_nfc_hooks();
      auto& operation = a[0] ? nfc.startListen : nfc.stopListen;
      if (operation) operation();
      break;
    }
    // The answer goes through the caller's pointer, not the result word; a missing operation
    // stores 0.
    case eFunc_nfcTrigger: {
      BridgeNfcHooks nfc = bridge_nfc_hooks();
      *reinterpret_cast<uint32_t*>(a[0]) = (nfc.trigger && nfc.trigger()) ? 1 : 0;
      break;
    }
    case eFunc_nfcGetTtsString: {
      BridgeNfcHooks nfc = bridge_nfc_hooks();
      result = nfc.getTtsString && nfc.getTtsString(reinterpret_cast<std::wstring*>(a[0]), a[1] != 0);
      break;
    }
    case eFunc_nfcGetBtLabel: {
      BridgeNfcHooks nfc = bridge_nfc_hooks();
      result = nfc.getBtLabel && nfc.getBtLabel(reinterpret_cast<uint8_t*>(a[0]));
      break;
    }
    default: break;
  }
}

}  // namespace

// Both limits belong to the higher kind: 299 is basic, 300 and 319 are middle, 320 is Bluetooth.
eBoardKind board_kind_of(unsigned board)
{
  if (board < 300) return eBoardKindBasic;
  if (board < 320) return eBoardKindMiddle;
  return eBoardKindBt;
}

// Returns the instance even when the start failed or was refused, so callers need no check here:
// their requests then simply return 0.
cBoardCtl& cBoardCtl::getInstance(bool start)
{
  static cBoardCtl instance;
  if (start) {
    if (!g_dead) _init();
  } else {
    _deinit();
  }
  return instance;
}

bool cBoardCtl::_init()
{
  if (g_started) return true;
  g_ready = false;
  g_dead = false;
  g_exit = false;
  // Auto-reset events, initially unset: each signal releases one wait, so a finished request can't
  // release the next one.
  g_requestEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  g_doneEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  g_worker = std::thread(&cBoardCtl::_th_proc);
  // Polls every 10 ms until the worker reports one of two outcomes, so the call blocks for as long
  // as boardctl's bring-up takes.
  for (;;) {
    if (g_ready) {
      g_started = true;
      return true;
    }
    if (g_dead) {
      // The worker has ended on its own; nothing more will use the events.
      g_worker.join();
      CloseHandle(g_requestEvent);
      CloseHandle(g_doneEvent);
      g_requestEvent = g_doneEvent = nullptr;
      return false;
    }
    Sleep(10);
  }
}

void cBoardCtl::_th_proc()
{
  const BoardCtlCalls& c = calls();
  if (!c.user_init(user_clb_handler, silentLog, sdlog_get_level())) {
    g_dead = true;
    return;
  }
  // Must precede g_ready, after which callers may begin to post requests.
  g_request.id = eFunc_none;
  g_ready = true;
  for (;;) {
    // The 100 ms limit lets an idle worker notice the exit flag even without a signal.
    const DWORD wait = WaitForSingleObject(g_requestEvent, 100);
    if (wait == WAIT_TIMEOUT) {
      if (g_exit) break;
      continue;
    }
    if (wait != WAIT_OBJECT_0) {
      sdlog_error("%s(%d): pthread_cond_timedwait вернула ошибку EINVAL", "cBoardCtl::_th_proc", 354);
      // Later callers fail at once instead of waiting for a worker that is gone.
      g_dead = true;
      SetEvent(g_doneEvent);
      break;
    }
    // Kept in a local because the shared id is reset before the slow-call message below needs it.
    const int32_t id = g_request.id;
    const uint32_t begin = GetTickCount();
    runRequest(id, g_request.args, g_request.result);
    const uint32_t took = GetTickCount() - begin;
    // Reset before the done event: once that is set, the next caller may write its own id, which a
    // later reset would wipe out.
    g_request.id = eFunc_none;
    SetEvent(g_doneEvent);
    // Unsigned subtraction keeps the duration right across a tick wrap. The message shows whole
    // seconds, so 7900 ms is reported as 7.
    if (took > 5000) {
      sdlog_error("%s: Function %s took %u seconds!", "cBoardCtl::_th_proc", funcName(id), took / 1000);
    }
    if (g_exit) break;
  }
  // The stop request may have been posted just after a timed-out wait saw the exit flag.
  SetEvent(g_doneEvent);
  c.user_deinit();
}

void cBoardCtl::_deinit()
{
  if (!g_started) return;
  // Waits for a request in progress to finish before the stop uses the same events.
  _lock("cBoardCtl::_deinit");
  g_exit = true;
  if (!g_dead) {
    // No id is posted, so the worker wakes with eFunc_none, runs nothing, answers and then sees
    // the exit flag.
    SetEvent(g_requestEvent);
    WaitForSingleObject(g_doneEvent, INFINITE);
  }
  _unlock();
  // The handles may be closed only after the join, because the worker still sets the done event on
  // its way out.
  g_worker.join();
  g_started = false;
  CloseHandle(g_requestEvent);
  CloseHandle(g_doneEvent);
  g_requestEvent = g_doneEvent = nullptr;
}

// Stores the caller's pointer without copying the text, so pass a string literal: a later waiter
// may print it long after the unlock.
void cBoardCtl::_lock(const char* caller)
{
  const uint32_t before = GetTickCount();
  g_lock.lock();
  const uint32_t waited = GetTickCount() - before;
  // The holder's details are read only once the lock is taken, and before they are overwritten
  // below, so they still name the previous holder. A thread id of 0 means that nobody has held it
  // yet.
  if (waited > 1000 && g_lockTid != 0) {
    sdlog_error("%s: %s locked after %u ms. Previous tid 0x%8.8x, prev func %s", "cBoardCtl::_lock",
                caller ? caller : "?", waited, unsigned(g_lockTid), g_lockCaller);
  }
  g_lockTick = GetTickCount();
  g_lockCaller = caller ? caller : "?";
  g_lockTid = GetCurrentThreadId();
}

void cBoardCtl::_unlock() { g_lock.unlock(); }

// Blocks without a time limit, so one slow board call holds up every other requester. It must not
// be called from the worker, and so not from an NFC operation either: the worker would wait for a
// lock whose holder is waiting for the worker.
uintptr_t cBoardCtl::request(const char* caller, eFunc id, uintptr_t a0, uintptr_t a1, uintptr_t a2)
{
  _lock(caller);
  g_request.args[0] = a0;
  g_request.args[1] = a1;
  g_request.args[2] = a2;
  g_request.id = id;
  // Checked under the lock, which _deinit also takes before it stops the worker.
  if (g_dead || !g_started) {
    g_request.id = eFunc_none;
    _unlock();
    return 0;
  }
  SetEvent(g_requestEvent);
  WaitForSingleObject(g_doneEvent, INFINITE);
  // The worker that ended on a failed wait leaves no result.
  const uintptr_t result = g_dead ? 0 : g_request.result;
  _unlock();
  return result;
}

// Used for the slow-call message; an id added to eFunc also needs a line here, or it is logged as
// "?".
const char* cBoardCtl::funcName(int id)
{
  switch (id) {
#define FUNC_NAME(name) \
  case name: return #name;
    FUNC_NAME(eFunc_none)
    FUNC_NAME(eFunc_user_getver)
    FUNC_NAME(eFunc_user_gethardware)
    FUNC_NAME(eFunc_user_setled)
    FUNC_NAME(eFunc_user_pushtime)
    FUNC_NAME(eFunc_user_setalarm)
    FUNC_NAME(eFunc_user_GetExtDisk)
    FUNC_NAME(eFunc_user_GetIntDisk)
    FUNC_NAME(eFunc_user_GetUsbDisk)
    FUNC_NAME(eFunc_user_GetCdDisk)
    FUNC_NAME(eFunc_audio_IsPhoneJack)
    FUNC_NAME(eFunc_audio_IsLineInJack)
    FUNC_NAME(eFunc_audio_SelectOutput)
    FUNC_NAME(eFunc_audio_SelectRecord)
    FUNC_NAME(eFunc_audio_SetPassThrough)
    FUNC_NAME(eFunc_audio_UpdateVolume)
    FUNC_NAME(eFunc_audio_SetEq)
    FUNC_NAME(eFunc_power_sleep)
    FUNC_NAME(eFunc_power_off)
    FUNC_NAME(eFunc_power_getstatus)
    FUNC_NAME(eFunc_fmradio_init)
    FUNC_NAME(eFunc_fmradio_deinit)
    FUNC_NAME(eFunc_fmradio_config)
    FUNC_NAME(eFunc_fmradio_scan)
    FUNC_NAME(eFunc_fmradio_setfreq)
    FUNC_NAME(eFunc_fmradio_seek)
    FUNC_NAME(eFunc_usbmodem_init)
    FUNC_NAME(eFunc_usbmodem_deinit)
    FUNC_NAME(eFunc_user_exsdinfo)
    FUNC_NAME(eFunc_user_usbinfo)
    FUNC_NAME(eFunc_usb_host)
    FUNC_NAME(eFunc_setLogLevel)
    FUNC_NAME(eFunc_nfcStartStopListen)
    FUNC_NAME(eFunc_nfcTrigger)
    FUNC_NAME(eFunc_nfcGetTtsString)
    FUNC_NAME(eFunc_nfcGetBtLabel)
#undef FUNC_NAME
    default: return "?";
  }
}

void cBoardCtl::setCalls(const BoardCtlCalls* table) { g_calls = table; }

// Clearing g_dead lets getInstance(true) start again after a failed run. The call table and the
// volume bytes keep their values.
void cBoardCtl::resetForTest()
{
  g_dead = false;
  g_hwAsked = false;
  g_hwOk = false;
  g_shBoard = g_shSTM = 0;
  g_boardKind = eBoardKindBasic;
  g_passThrough = -1;
  g_lockTid = 0;
  g_lockCaller = "?";
}

// Starts the bridge if needed. After a failed query the outputs are 0 and the kind stays basic for
// the rest of the run. Either pointer may be null.
bool cBoardCtl::getCachedHardware(uint16_t* board, uint16_t* firmware)
{
  if (!g_hwAsked) {
    uint16_t shBoard = 0;
    uint16_t shSTM = 0;
    g_hwOk = getInstance(true).userGetHardware(&shBoard, &shSTM);
    g_hwAsked = true;
    if (g_hwOk) {
      g_shBoard = shBoard;
      g_shSTM = shSTM;
      g_boardKind = board_kind_of(shBoard);
      sdlog_message("%s: shBoard=%u shSTM=%u kind=%d", "cBoardCtl::getCachedHardware", unsigned(shBoard),
                    unsigned(shSTM), int(g_boardKind));
    } else {
      sdlog_error("%s: userGetHardware failed", "cBoardCtl::getCachedHardware");
    }
  }
  if (board) *board = g_shBoard;
  if (firmware) *firmware = g_shSTM;
  return g_hwOk;
}

eBoardKind cBoardCtl::cachedBoardKind() { return eBoardKind(g_boardKind.load()); }

// Only stores the levels; the board gets them with the next UpdateVolumeRegisters.
void cBoardCtl::setVolumeBytes(std::uint8_t speaker, std::uint8_t headphone)
{
  g_speakerVolume = speaker;
  g_headphoneVolume = headphone;
}

// Only the wrapper remembers the state, after the board took it.
bool cBoardCtl::audioSetPassThrough(bool on)
{
  // Held across the comparison, the request and the store, so that two callers can't leave the
  // remembered state different from the board's.
  _lock("cBoardCtl::audioSetPassThrough");
  // The initial -1 matches neither 0 nor 1, so the first call reaches the board whichever state it
  // asks for.
  bool ok = g_passThrough == int(on);
  if (!ok) {
    ok = request("cBoardCtl::audioSetPassThrough", eFunc_audio_SetPassThrough, on) != 0;
    if (ok) g_passThrough = on;
  }
  _unlock();
  return ok;
}

bool cBoardCtl::powerSleep()
{
  const bool slept = request("cBoardCtl::powerSleep", eFunc_power_sleep) != 0;
  const uint32_t begin = GetTickCount();
  char volume[64];
  // Asks the library directly, so the poll works even when the worker is gone. It repeats every
  // 100 ms, and the 10000 ms limit applies only to a dead bridge; otherwise it goes on until the
  // disk is back.
  while (!calls().user_GetIntDisk(volume, sizeof volume)) {
    if (g_dead && GetTickCount() - begin >= kDeadWakeWaitMs) {
      sdlog_error("%s: internal disk not back after %u ms", "cBoardCtl::powerSleep", kDeadWakeWaitMs);
      break;
    }
    Sleep(100);
  }
  return slept;
}

void cBoardCtl::UpdateVolumeRegisters()
{
  request("cBoardCtl::UpdateVolumeRegisters", eFunc_audio_UpdateVolume, g_speakerVolume.load(),
          g_headphoneVolume.load());
}

// Stores 0 when the bridge is not running, which the caller can't tell from a board status of 0.
DWORD* cBoardCtl::powerGetstatus(DWORD* status)
{
  *status = DWORD(request("cBoardCtl::powerGetstatus", eFunc_power_getstatus, reinterpret_cast<uintptr_t>(status)));
  return status;
}

// Starts the bridge on first use, unlike the member function, which needs it running.
bool IsLineInJackPlugged() { return cBoardCtl::getInstance(true).audioIsLineInJack(); }
