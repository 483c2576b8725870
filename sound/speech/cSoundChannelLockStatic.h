// The single speech channel: every prompt and synthesised text of the program is played here,
// one task at a time, on a task thread that synthesises or decodes, time-stretches and queues
// the samples at a wave-output device. It also keeps the play-context stack (who handles the
// speech-rate keys) and applies and announces speech-rate changes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "keyhub/btnhub.h"
#include "platform/audio/audio.h"
#include "platform/wince/wintypes.h"
#include "sound/speech/sound_types.h"

struct sonicStreamStruct;

// Who owns the sound while it is on top of the play-context stack.
struct PlayContext {
  uint8_t HandlingBySynthesis;  // 1: speech handles the speed keys; 0: the owner does
  uint8_t bDocMode;             // 1: a document is read (rate_synth); 0: prompts (rate_aloud)
  int32_t rewindContext;        // count mode of JoystickLeft/Right (kbd_set_count_mode)
};

// Prompts: speech handles the speed keys.
inline constexpr PlayContext g_playCtxPrompts{1, 0, 0};
// Document reading: speech handles the speed keys at rate_synth.
inline constexpr PlayContext g_playCtxDocument{1, 1, 0};
// Playback with rewind counter 2, 1, or no counter: the owner takes the speed keys.
inline constexpr PlayContext g_playCtxRewind2{0, 0, 2};
inline constexpr PlayContext g_playCtxRewind1{0, 0, 1};
inline constexpr PlayContext g_playCtxOwnKeys{0, 0, 0};

// The callback value meaning "no speed-key handler given" to PlayContextPush.
inline const BtnhubCallback PLAYCONTEXT_NO_HANDLER = reinterpret_cast<BtnhubCallback>(intptr_t{-1});

// Speed flags of the speed path: the top context's HandlingBySynthesis (1 when the stack is
// empty), its bDocMode (0 when empty), and whether speech intercepts the speed keys at all.
extern std::atomic<int> g_speedKeysBySpeech;
extern std::atomic<int> g_speedDocMode;
extern std::atomic<int> g_interceptSpeedKeys;

// Opens the channel's wave-output device; replaceable so that device faults can be tested.
using SpeechWaveOpen = MMRESULT (*)(HWAVEOUT* device, const WAVEFORMATEX* format, DWORD_PTR callback,
                                    DWORD_PTR instance);

class cSoundChannelLockStatic {
public:
  // The channel, built on first use and kept until the program ends.
  static cSoundChannelLockStatic& instance();

  // Ends the task thread, breaking off a task under way as a speed change does, so that its
  // wave device is closed before the program's static objects go; then the speed worker.
  // Every later task is refused as an error. For the program's shutdown.
  void shutdown();

  // Hands a UTF-8 text to synthesis once the previous task has finished. 0 when handed over
  // (or empty), else 1 key, 2 speed change, 3 error. `transcript` is written when it sounds;
  // a secret text (a password being edited) never reaches the log.
  int StartSynthTask(const char* text, std::vector<std::string> transcript = {}, bool secret = false);
  // Hands MP3 clip bytes to playback; results as StartSynthTask.
  int StartPlayTask(const void* data, size_t length, std::vector<std::string> transcript = {});
  // Waits until the channel is idle: 0 when the last task completed, else its break reason.
  int WaitFinish();

  // The phrase lock: one speaking phrase at a time, held across its whole flush.
  void phraseLock();
  // Takes the phrase lock only when it is free; true when taken.
  bool phraseTryLock();
  void phraseUnlock();

  // Profile and key kind of the coming tasks; the speaking phrase sets them under the phrase lock.
  void setSoundProfile(eSoundProfile profile);
  void setKeyKind(int keyKind);

  // The manual-reset event that is set while a speed change is pending.
  HANDLE speedChangeEvent() const { return hSpeedChangeEvent; }
  // True while a speed change is pending.
  bool speedChangePending() const;
  // Applies a pending speed change to the rate setting; with announce, the announcer speaks it.
  void applySpeed(bool announce);

  // Pushes a play context; the speed-key subscription id when the owner handles them, else 0.
  HANDLE PlayContextPush(const PlayContext& context, const char* file, unsigned line,
                         BtnhubCallback callback, void* user);
  // Pops the top play context and restores the previous owner.
  void PlayContextPop(const char* file, unsigned line);
  // Empties the stack, logging every context left on it.
  void speedHandlingReset();
  // A speech-rate key: -1 slower, +1 faster, 0 reset.
  void onSpeedKey(int delta);
  // Waits until the announcer thread (if any) has ended.
  void stopSpeedWorker();

  // Replaces the wave-output opener; returns the previous one.
  static SpeechWaveOpen setWaveOpen(SpeechWaveOpen open);

  cSoundChannelLockStatic(const cSoundChannelLockStatic&) = delete;
  cSoundChannelLockStatic& operator=(const cSoundChannelLockStatic&) = delete;

private:
  cSoundChannelLockStatic();
  ~cSoundChannelLockStatic();

  // One of the ten queued output buffers.
  struct __WAVEBUFFER__ {
    WAVEHDR* header = nullptr;
    cSoundChannelLockStatic* owner = nullptr;
    HANDLE semaphore = nullptr;
    // Drains the device after a task and closes it.
    static void wait(cSoundChannelLockStatic& channel);
    // Releases the buffer's sample copy once the device is done with it.
    void releaseCopy();
  };

  // Holder of the decode stream of the clip being played.
  struct cBassContext {
    ~cBassContext();
    void free();
    DWORD stream = 0;
  };

  // One element of the play-context stack.
  struct sContextElement {
    std::string file;
    unsigned line = 0;
    PlayContext context{};
    int savedCountMode = 0;
    HANDLE subscription = nullptr;
  };

  static constexpr int kBufferCount = 10;

  // The handle itself, or an event that is never set in place of a missing one.
  static HANDLE orNever(HANDLE handle);
  HANDLE subscribeTaskKeys(int keyKind);
  int _PrepareTask(HANDLE subscription);
  // _PrepareTask with a key subscription of the current key kind held for the wait only.
  int prepareTask();
  int startTask(int type, const void* data, size_t length, std::vector<std::string> transcript);
  void endTaskUnused(int result);
  static DWORD taskThread(void* self);
  DWORD taskLoop();
  void workerTaskPrepare();
  bool runSynthTask();
  void runPlayTask();
  int OnAudioSamples(int count, const int16_t* samples);
  static int sampleSink(void* user, int count, const int16_t* samples);
  int queueReady();
  void finishSonic();
  int breakReason();
  int queueBuffer(int index, int count);
  void releaseTaskResources();
  static void waveOutCallback(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                              DWORD_PTR param2);

  void _speedHandlingPush(const PlayContext& context, const char* file, unsigned line, HANDLE subscription);
  int _speedHandlingPop(const char* file, unsigned line);
  void setFlagsFromTop();
  void startSpeedWorker();
  void stopSpeedWorkerLocked();
  static DWORD worker(void* self);
  DWORD announce();

  std::recursive_mutex m_contextLock;
  std::recursive_mutex m_phraseLock;
  HANDLE hSpeedChangeEvent = nullptr;
  int m_speedDelta = 0;

  std::deque<sContextElement> m_stack;
  int m_announceKind = 0;
  int m_announcePercent = 0;
  std::mutex m_announcerLock;  // one announcer at a time, started and stopped under it
  HANDLE m_hAnnouncer = nullptr;
  HANDLE m_hAnnouncerStop = nullptr;
  DWORD m_announcerId = 0;

  HANDLE m_hTaskThread = nullptr;
  DWORD m_taskThreadId = 0;
  HANDLE m_hTaskEvent = nullptr;
  HANDLE m_hQuitEvent = nullptr;
  HANDLE m_hIdleEvent = nullptr;
  HANDLE m_hTaskMutex = nullptr;

  std::atomic<int> m_profile{eSoundProfileNarrator};
  std::atomic<int> m_keyKind{ePhraseKeyStandard};
  int m_taskProfile = eSoundProfileNarrator;
  int m_taskKeyKind = ePhraseKeyStandard;

  HANDLE m_hBtnhubEventTask = nullptr;
  __WAVEBUFFER__ m_buffers[kBufferCount];

  int m_taskType = 0;
  std::atomic<int> m_taskResult{0};
  std::vector<char> m_taskData;
  size_t m_taskLength = 0;
  bool m_taskSecret = false;
  std::vector<std::string> m_taskTranscript;
  bool m_transcriptWritten = false;

  sonicStreamStruct* m_sonic = nullptr;
  int m_breakReason = 0;
  std::vector<int16_t> m_samples;
  HWAVEOUT m_hWaveOut = nullptr;
  cBassContext m_bass;
};

// Pushes a play context without user data; the speed-key subscription id or 0.
HANDLE SoundChannelPushContext(const PlayContext& context, const char* file, unsigned line,
                               BtnhubCallback callback);
// Pushes a play context made of the two flags with no rewind counter.
HANDLE SoundChannelPushFlags(uint8_t HandlingBySynthesis, uint8_t bDocMode, const char* file,
                             unsigned line, BtnhubCallback callback, void* user);
// Pops the top play context.
void SoundChannelPopContext(const char* file, unsigned line);
// Turns speed-key interception on and empties the context stack (the main cycle, each round).
void SoundChannelSpeedReset();
// A speech-rate key from the keyboard layer: -1 slower, +1 faster, 0 reset.
void SoundChannelSpeedKey(int delta);
// Turns interception of the speed keys by speech on (1) or off (0).
void EnableInterceptScancodes(int flag);
