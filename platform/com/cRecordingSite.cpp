/*
 * Stands in for the SAPI site that a text-to-speech engine talks to, and records the events, write
 * sizes and byte counts it receives, with the audio kept in memory or in a WAV file on request.
 * Actions posted at once, or by a script when a count is reached, gather as flags in m_pending,
 * which GetActions hands to the engine. Rate and volume flags stay until the engine fetches the
 * value, a skip flag until it completes the skip, and other flags for good. m_lock guards this
 * state, and helpers ending in Locked need the caller to hold it.
 */
#include "platform/com/sapi_client.h"

#include <cwchar>
#include <limits>
#include <new>

namespace {

// Writes the low byte first whatever the host's byte order: 36 in 4 bytes becomes 24 00 00 00 in
// hex.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies exactly four characters, without the terminator.
void putTag(std::vector<uint8_t>& out, const char* tag)
{
  out.insert(out.end(), tag, tag + 4);
}

// Every event a text-to-speech engine sends, with SAPI's two check bits.
constexpr ULONGLONG kAllTtsEvents = 0xFFFEull | (1ull << 30) | (1ull << 33);

}  // namespace

// The result is always 44 bytes: 12 for the RIFF part, 24 for the format chunk and 8 for the data
// chunk's head.
std::vector<uint8_t> sapi_wav_header(const WAVEFORMATEX& format, uint32_t dataBytes)
{
  std::vector<uint8_t> header;
  header.reserve(44);
  putTag(header, "RIFF");
  // The RIFF size leaves out its own first 8 bytes, so 1000 data bytes give 1036. Near the 32-bit
  // limit it sticks at the maximum instead of wrapping to a small number.
  putLe(header, dataBytes > std::numeric_limits<uint32_t>::max() - 36 ? std::numeric_limits<uint32_t>::max()
                                                                      : dataBytes + 36,
        4);
  putTag(header, "WAVE");
  putTag(header, "fmt ");
  // The plain 16-byte format chunk: cbSize and any extra format bytes are not written.
  putLe(header, 16, 4);
  putLe(header, format.wFormatTag, 2);
  putLe(header, format.nChannels, 2);
  putLe(header, format.nSamplesPerSec, 4);
  putLe(header, format.nAvgBytesPerSec, 4);
  putLe(header, format.nBlockAlign, 2);
  putLe(header, format.wBitsPerSample, 2);
  putTag(header, "data");
  putLe(header, dataBytes, 4);
  return header;
}

// Returns null instead of throwing when memory runs out.
cRecordingSite* cRecordingSite::create()
{
  return new (std::nothrow) cRecordingSite();
}

// Completes the header of a WAV file that is still open; its success can then no longer be
// reported.
cRecordingSite::~cRecordingSite()
{
  closeWav();
}

bool cRecordingSite::openWav(const std::string& hostPath, const WAVEFORMATEX& format)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_wav != nullptr) return false;
  m_wav = std::fopen(hostPath.c_str(), "wb");
  if (m_wav == nullptr) return false;
  m_format = format;
  m_wavBytes = 0;
  // The length is not known yet, so a header for 0 bytes holds the place until closeWav rewrites
  // it. If this write fails the file stays open, and closeWav must come before another openWav.
  const std::vector<uint8_t> header = sapi_wav_header(format, 0);
  m_wavFailed = std::fwrite(header.data(), 1, header.size(), m_wav) != header.size();
  return !m_wavFailed;
}

bool cRecordingSite::closeWav()
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_wav == nullptr) return false;
  // A WAV file counts its data in 32 bits; longer audio keeps the largest count it can hold.
  const uint32_t dataBytes = m_wavBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36
                                                             : static_cast<uint32_t>(m_wavBytes);
  const std::vector<uint8_t> header = sapi_wav_header(m_format, dataBytes);
  bool ok = !m_wavFailed && std::fseek(m_wav, 0, SEEK_SET) == 0 &&
            std::fwrite(header.data(), 1, header.size(), m_wav) == header.size();
  // fclose stands first so that the file is closed even after an earlier failure; it also reports
  // data that could not be flushed.
  ok = std::fclose(m_wav) == 0 && ok;
  m_wav = nullptr;
  return ok;
}

void cRecordingSite::keepAudio(bool keep)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_keepAudio = keep;
}

// Only stores the step. Even if its count has already been reached, it is posted at the engine's
// next AddEvents, GetActions or Write that gets as far as running the script.
void cRecordingSite::postAt(eSiteTrigger trigger, uint64_t count, const sSiteAction& action)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_script.push_back({trigger, count, action, false});
}

void cRecordingSite::post(const sSiteAction& action)
{
  std::lock_guard<std::mutex> guard(m_lock);
  postLocked(action);
}

// The failure holds for every later call of that kind. The first entry for a call wins, so a
// second one for the same call changes nothing.
void cRecordingSite::failCall(eSiteCall call, HRESULT result)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_failures.emplace_back(call, result);
}

// Returns a copy made under the lock, so the engine may go on adding events while the caller
// reads.
std::vector<sSiteEvent> cRecordingSite::events() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_events;
}

std::vector<uint8_t> cRecordingSite::audio() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_audio;
}

std::vector<ULONG> cRecordingSite::writeSizes() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_writeSizes;
}

uint64_t cRecordingSite::bytesWritten() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bytes;
}

std::vector<long> cRecordingSite::completedSkips() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_completedSkips;
}

unsigned cRecordingSite::getActionsCalls() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_getActionsCalls;
}

// Flags add up, but a value is replaced only when its flag is set. Two rate posts before the
// engine's GetRate leave one flag and the later rate.
void cRecordingSite::postLocked(const sSiteAction& action)
{
  m_pending |= action.flags;
  if (action.flags & SPVES_RATE) m_rate = action.rate;
  if (action.flags & SPVES_VOLUME) m_volume = action.volume;
  if (action.flags & SPVES_SKIP) m_skipItems = action.skipItems;
}

// Posts each step once, in the order they were added, so a later step's value wins when several
// fall due together.
void cRecordingSite::runScriptLocked()
{
  for (sStep& step : m_script) {
    if (step.posted) continue;
    uint64_t reached = 0;
    switch (step.trigger) {
      case eSiteTrigger::eGetActionsCalls: reached = m_getActionsCalls; break;
      case eSiteTrigger::eAudioBytes: reached = m_bytes; break;
      case eSiteTrigger::eEvents: reached = m_events.size(); break;
      case eSiteTrigger::eWrites: reached = m_writeSizes.size(); break;
    }
    // Counts can jump past the mark: with writes of 600 bytes, a step at 1000 bytes is posted
    // after the second write, at 1200.
    if (reached < step.count) continue;
    step.posted = true;
    postLocked(step.action);
  }
}

// Leaves `result` alone when no failure is listed for the call.
bool cRecordingSite::failsLocked(eSiteCall call, HRESULT& result) const
{
  for (const auto& failure : m_failures) {
    if (failure.first == call) {
      result = failure.second;
      return true;
    }
  }
  return false;
}

HRESULT cRecordingSite::QueryInterface(REFIID iid, void** object)
{
  if (object == nullptr) return E_POINTER;
  // One pointer serves all three interfaces, since the engine site extends the event sink.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISpEventSink) ||
      IsEqualIID(iid, IID_ISpTTSEngineSite)) {
    *object = static_cast<ISpTTSEngineSite*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG cRecordingSite::AddRef()
{
  std::lock_guard<std::mutex> guard(m_lock);
  return ++m_references;
}

ULONG cRecordingSite::Release()
{
  // The lock must be let go before the delete, because the mutex is a member and the destructor
  // takes it again in closeWav.
  ULONG left = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    left = --m_references;
  }
  if (left == 0) delete this;
  return left;
}

HRESULT cRecordingSite::AddEvents(const SPEVENT* events, ULONG count)
{
  std::lock_guard<std::mutex> guard(m_lock);
  HRESULT result = S_OK;
  if (failsLocked(eSiteCall::eAddEvents, result)) return result;
  if (events == nullptr && count > 0) return E_POINTER;
  for (ULONG i = 0; i < count; ++i) {
    const SPEVENT& event = events[i];
    sSiteEvent kept {event.eEventId, event.elParamType, event.ullAudioStreamOffset,
                     event.wParam,   event.lParam,      {}};
    // The text is copied because the engine's string need not outlive the call; the kept lParam is
    // still only the raw address.
    if (event.elParamType == SPET_LPARAM_IS_STRING && event.lParam != 0)
      kept.text = reinterpret_cast<const wchar_t*>(event.lParam);
    m_events.push_back(std::move(kept));
  }
  // Runs once after the whole batch, so a step at 2 events sent in a batch of 5 is posted when 5
  // are recorded.
  runScriptLocked();
  return S_OK;
}

HRESULT cRecordingSite::GetEventInterest(ULONGLONG* interest)
{
  if (interest == nullptr) return E_POINTER;
  *interest = kAllTtsEvents;
  return S_OK;
}

DWORD cRecordingSite::GetActions()
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Counted before the script runs, so a step at call 1 already shows in the first answer. Reading
  // the flags does not clear them.
  ++m_getActionsCalls;
  runScriptLocked();
  return m_pending;
}

HRESULT cRecordingSite::Write(const void* data, ULONG size, ULONG* written)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Set first, so that a failed call reports 0 bytes.
  if (written != nullptr) *written = 0;
  HRESULT result = S_OK;
  if (failsLocked(eSiteCall::eWrite, result)) return result;
  if (data == nullptr && size > 0) return E_POINTER;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (m_keepAudio) m_audio.insert(m_audio.end(), bytes, bytes + size);
  // A short file write is only remembered for closeWav to report; the engine still gets S_OK and
  // its bytes are counted.
  if (m_wav != nullptr && size > 0 && std::fwrite(bytes, 1, size, m_wav) != size) m_wavFailed = true;
  m_wavBytes += size;
  // Empty writes are listed too and count towards an eWrites step.
  m_writeSizes.push_back(size);
  m_bytes += size;
  if (written != nullptr) *written = size;
  runScriptLocked();
  return S_OK;
}

HRESULT cRecordingSite::GetRate(long* rateAdjust)
{
  std::lock_guard<std::mutex> guard(m_lock);
  HRESULT result = S_OK;
  if (failsLocked(eSiteCall::eGetRate, result)) return result;
  if (rateAdjust == nullptr) return E_POINTER;
  *rateAdjust = m_rate;
  // Cleared only on success, so a failed call leaves the change pending. The rate itself stays and
  // is returned again by later calls.
  m_pending &= ~static_cast<DWORD>(SPVES_RATE);
  return S_OK;
}

HRESULT cRecordingSite::GetVolume(USHORT* volume)
{
  std::lock_guard<std::mutex> guard(m_lock);
  HRESULT result = S_OK;
  if (failsLocked(eSiteCall::eGetVolume, result)) return result;
  if (volume == nullptr) return E_POINTER;
  *volume = m_volume;
  m_pending &= ~static_cast<DWORD>(SPVES_VOLUME);
  return S_OK;
}

// Leaves the skip flag set, since only CompleteSkip ends a skip; the unit is always sentences.
HRESULT cRecordingSite::GetSkipInfo(SPVSKIPTYPE* type, long* items)
{
  std::lock_guard<std::mutex> guard(m_lock);
  HRESULT result = S_OK;
  if (failsLocked(eSiteCall::eGetSkipInfo, result)) return result;
  if (type == nullptr || items == nullptr) return E_POINTER;
  *type = SPVST_SENTENCE;
  *items = m_skipItems;
  return S_OK;
}

HRESULT cRecordingSite::CompleteSkip(long skipped)
{
  std::lock_guard<std::mutex> guard(m_lock);
  HRESULT result = S_OK;
  if (failsLocked(eSiteCall::eCompleteSkip, result)) return result;
  // Records the engine's own count, which is not compared with the items asked for; any count ends
  // the skip.
  m_completedSkips.push_back(skipped);
  m_pending &= ~static_cast<DWORD>(SPVES_SKIP);
  return S_OK;
}
