// The caller's side of a SAPI 5 engine, for programs and tests that drive one directly: a voice
// token over a registry key, and an output site that keeps what the engine sends (audio into a
// WAV file and memory, events with their offsets) and posts actions by a script.
#pragma once

#include "platform/com/sapi.h"
#include "platform/registry/registry.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// ---- voice tokens ----

// A token over the registry key `path` below `root`, which must exist (SPERR_NOT_FOUND
// otherwise). `id` is what GetId reports (the key's full name when empty). The token reads
// string and DWORD values of that key; writing and the other operations give E_NOTIMPL.
// *token has one reference.
HRESULT sapi_token_open(HKEY root, const std::wstring& path, const std::wstring& id,
                        ISpObjectToken** token);

// A token by its id, a full key name such as
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Speech\Voices\Tokens\SapvoxVoice" (roots
// HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT). E_INVALIDARG for another root.
HRESULT sapi_token_from_id(const std::wstring& id, ISpObjectToken** token);

// The user's default voice: the value "DefaultTokenId" of the key
// "HKEY_CURRENT_USER\Software\Microsoft\Speech\Voices". SPERR_NOT_FOUND when it is not set.
HRESULT sapi_default_voice_token_id(std::wstring& id);

// Splits a full key name into its root and the path below it; false for an unknown root.
bool sapi_split_key_name(const std::wstring& name, HKEY& root, std::wstring& path);

// ---- the recording output site ----

// One event as the site received it; a string lParam is copied into `text`.
struct sSiteEvent {
  SPEVENTENUM id;
  SPEVENTLPARAMTYPE lParamType;
  uint64_t audioOffset;
  WPARAM wParam;
  LPARAM lParam;
  std::wstring text;
};

// When a scripted action is posted: once the site has received at least `count` of the thing.
enum class eSiteTrigger {
  eGetActionsCalls,  // calls of GetActions (0: pending from the start)
  eAudioBytes,       // bytes written
  eEvents,           // events received
  eWrites            // calls of Write
};

// What an action posts: the SPVES_* flags with the rate or volume they announce.
struct sSiteAction {
  DWORD flags = SPVES_CONTINUE;
  long rate = 0;          // reported by GetRate with SPVES_RATE
  USHORT volume = 100;    // reported by GetVolume with SPVES_VOLUME
  long skipItems = 1;     // reported by GetSkipInfo with SPVES_SKIP
};

// The site calls that can be made to fail.
enum class eSiteCall { eWrite, eAddEvents, eGetRate, eGetVolume, eGetSkipInfo, eCompleteSkip };

// An ISpTTSEngineSite that keeps everything. It is created with one reference and freed by its
// last Release; all operations are safe from any thread. Pending actions: abort stays pending
// once posted; skip ends with CompleteSkip, rate with GetRate, volume with GetVolume.
class cRecordingSite final : public ISpTTSEngineSite {
 public:
  static cRecordingSite* create();

  // The audio also goes to a WAV file at `hostPath` in `format` (PCM; the header's sizes are
  // filled in by closeWav). False when the file cannot be made.
  bool openWav(const std::string& hostPath, const WAVEFORMATEX& format);
  // Completes the header and closes the file; false when the file could not be finished.
  bool closeWav();

  // Keeps the audio in memory (on by default); off for long texts that only go to the file.
  void keepAudio(bool keep);

  // Posts `action` once `trigger` reaches `count`; steps are checked at every site call.
  void postAt(eSiteTrigger trigger, uint64_t count, const sSiteAction& action);
  // Posts `action` now.
  void post(const sSiteAction& action);
  // Every later call of `call` returns `result` and does nothing else.
  void failCall(eSiteCall call, HRESULT result);

  std::vector<sSiteEvent> events() const;
  std::vector<uint8_t> audio() const;
  std::vector<ULONG> writeSizes() const;
  uint64_t bytesWritten() const;
  std::vector<long> completedSkips() const;
  unsigned getActionsCalls() const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE AddEvents(const SPEVENT* events, ULONG count) override;
  HRESULT STDMETHODCALLTYPE GetEventInterest(ULONGLONG* interest) override;
  DWORD STDMETHODCALLTYPE GetActions() override;
  HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override;
  HRESULT STDMETHODCALLTYPE GetRate(long* rateAdjust) override;
  HRESULT STDMETHODCALLTYPE GetVolume(USHORT* volume) override;
  HRESULT STDMETHODCALLTYPE GetSkipInfo(SPVSKIPTYPE* type, long* items) override;
  HRESULT STDMETHODCALLTYPE CompleteSkip(long skipped) override;

 private:
  struct sStep {
    eSiteTrigger trigger;
    uint64_t count;
    sSiteAction action;
    bool posted;
  };

  cRecordingSite() = default;
  ~cRecordingSite();
  void runScriptLocked();
  void postLocked(const sSiteAction& action);
  bool failsLocked(eSiteCall call, HRESULT& result) const;

  mutable std::mutex m_lock;
  ULONG m_references = 1;
  std::vector<sStep> m_script;
  std::vector<std::pair<eSiteCall, HRESULT>> m_failures;
  DWORD m_pending = SPVES_CONTINUE;
  long m_rate = 0;
  USHORT m_volume = 100;
  long m_skipItems = 0;
  std::vector<sSiteEvent> m_events;
  std::vector<uint8_t> m_audio;
  std::vector<ULONG> m_writeSizes;
  std::vector<long> m_completedSkips;
  uint64_t m_bytes = 0;
  unsigned m_getActionsCalls = 0;
  bool m_keepAudio = true;
  std::FILE* m_wav = nullptr;
  WAVEFORMATEX m_format {};
  uint64_t m_wavBytes = 0;
  bool m_wavFailed = false;
};

// The 44-byte header of a PCM WAV file holding `dataBytes` of audio in `format`.
std::vector<uint8_t> sapi_wav_header(const WAVEFORMATEX& format, uint32_t dataBytes);
