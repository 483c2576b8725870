// The playback object: plays one audio file or URL through BASS on the caller's thread and
// turns what the user does meanwhile (keys, remote buttons, speed keys, rewinding) into a play
// result. Book readers keep one object across fragments and read the position and rate back.
#pragma once

#include "keyhub/btnhub.h"
#include "platform/bass/bass.h"
#include "sound/bassio/bass_net_hooks.h"
#include "sound/player/PlayResult.h"
#include "sound/player/daisy_clip.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Progress callback: event 0 Next, 1 Previous (keys handed over), 3 a poll round (or before the
// start), 4 the end; returns a shift of the position in ms (0 none; ignored for event 4).
typedef int (*PlayProgressCallback)(int event, int positionMs, int user, int stream);

class cPlayFile3 {
public:
  cPlayFile3();
  // Frees a stream still held; not virtual (callers never delete through a base).
  ~cPlayFile3();
  cPlayFile3(const cPlayFile3&) = delete;
  cPlayFile3& operator=(const cPlayFile3&) = delete;

  // Playback rate as a file-scale rate index 0..15 (4 normal); applied at once to a live stream.
  virtual void setRate(int index);
  // The play result for the pending input; ePlayContinue when playback goes on.
  virtual int check_keyboard_();
  // Plays the error signal.
  virtual void errorSignal();
  // Sets the stream's tempo from the rate (clamped, with the error signal at a limit).
  virtual void applyRate();

  // Stores the help id spoken by ContextHelp (not copied; null: the caller gives help itself).
  void setHelpId(const char* helpId) { m_helpId = helpId; }
  // Replace the key lists from a zero-terminated array; a 255 entry (every key) ends the list.
  void setIgnoreKeys(const int* keys);
  void setStopKeys(const int* keys);

  // The tempo change in per cent of the rate, clamped to the table (error signal when it was out).
  float getTempo();
  // Plays the error signal with the stream paused, under a play context of its own.
  void rateLimitSignal();
  // Applies one queued speed key of the play context's subscription.
  void pollSpeedKeys();
  // Logs a change of the channel state with the caller's line under m_lock; returns the state
  // (0 without a stream).
  int logState(unsigned line);
  // Moves the stream to m_positionMs; false (logged) on failure.
  bool updateStreamPlayPos();
  // Arms the one-second preview at m_positionMs; false when the sync could not be set.
  bool setPlayTime2Sec();
  // Removes the preview sync and clears its fields.
  void unsetPlayTime2Sec();
  // Stops and frees a live stream; returns once no sync of it can still reach this object.
  void closeStream();

  // Plays the Windows-1251 file or URL from startMs (-2: 15 s before the end) to its end or to
  // stopMs (0: none). keepTempo leaves the stream's tempo alone; navToCallback hands Next and
  // Previous to the callback; contextType picks the play context (1, 2, other); bitrate in kbit/s
  // (0 measure); breakByConditions and knownSize go to the stream creation.
  int play(const char* path, int startMs, int stopMs, bool keepTempo, bool navToCallback, int contextType,
           int bitrate, int breakByConditions, int64_t knownSize);
  // Plays one talking-book fragment from startMs (-2: 15 s, -3: 5 s before the end) with
  // progressive rewinding by the step table of contextType (1 or 2; 0 none). `kind` is stored
  // for the fragment (1 online, 0 local). A rewind past either end returns ePlayRewindForward
  // or ePlayRewindBackward with the distance still to go in *restOut.
  int play2(const char* path, int kind, int startMs, unsigned* stepIndex, int* restOut, int contextType);
  // Plays one DAISY clip from clipOffsetMs within it; bitrate in kbit/s (0 measure); with
  // rewindEnabled the type-2 step table rewinds inside the clip.
  int play_daisy(const DaisyClip* clip, unsigned clipOffsetMs, int bitrate, int* restOut, bool rewindEnabled,
                 unsigned* stepIndex);
  // Opens the stream of play2 at m_positionMs (not yet playing): 1, 0 on failure, 29, 30 or a
  // key result.
  int _open_dl_stream(const char* path);

  const char* m_helpId = nullptr;
  int m_bitrate = 0;
  unsigned m_durationMs = 0;
  int m_positionMs = 0;
  std::recursive_mutex m_lock;  // guards the preview fields, every state log and the freeing
  uint8_t m_rewindEnabled = 0;
  uint8_t m_previewStopped = 0;
  uint8_t m_previewFired = 0;
  uint32_t m_previewArmedTick = 0;
  HSYNC m_previewSync = 0;
  std::vector<int> m_ignoreKeys;
  std::vector<int> m_stopKeys;
  int m_rateOffset = 0;
  int m_callbackUser = 0;
  DWORD m_stream = 0;
  HANDLE m_speedKeys = nullptr;
  FileCache* m_fileCache = nullptr;
  PlayProgressCallback m_callback = nullptr;
  // Told m_positionMs once per poll round while a stream plays, on the caller's thread; the
  // book readers keep their place with it, so that a crash costs little listening.
  std::function<void(int positionMs)> m_whilePlaying;
  int m_lastState = -1;
  uint8_t m_kind = 0;

private:
  // Pauses and resumes a live stream around speaking (resume sends the volume registers first).
  void pause();
  void resume();
  // The sleep timer's last-minute warning, with the stream paused.
  void sleepWarning();
  // Tells m_whilePlaying the position of a live stream.
  void tellPlaying();
  // Calls the progress callback when one is set; its shift.
  int callback(int event, int positionMs, DWORD stream);
  // The stream's current position in ms.
  int streamPositionMs();
  // Clears the preview flags for a new fragment and sets whether it rewinds.
  void resetPreview(bool rewindEnabled);
  // Logs "Start play ..." for the path at m_positionMs.
  void logStartLine(const char* path);
  // The speaking key actions of check_keyboard_ (Sleep, ContextHelp, KbdHelp); ePlayContinue or
  // ePlayKeyHelp.
  int speakingKey(int key);

  // The FREE sync of closeStream: every sync posted before it has run.
  static void CALLBACK freedSyncProc(HSYNC handle, DWORD channel, DWORD data, void* user);

  // play's poll loop and its stop-position sync.
  int playLoop(const char* path, int stopMs, bool navToCallback);
  bool armStopSync(int stopMs);
  static void CALLBACK stopSyncProc(HSYNC handle, DWORD channel, DWORD data, void* user);

  // The rewind steps shared by play2 and play_daisy (cPlayFile3_rewind.h).
  struct sRewind;
  // Collects rewind input; false when neither a key is held nor a distance is pending (the
  // rewind state is then reset).
  bool rewindInput(sRewind& rewind, const char* timeoutLog);
  // Logs the pending distance and stops the stream for it; an eDistanceStep.
  int distanceStep(sRewind& rewind, const char* distanceLog, const char* cancelLog);
  // Moves to a target inside the fragment and plays on (previewing while a key is held);
  // ePlayContinue, or ePlayError when the position or the preview failed.
  int landInside(sRewind& rewind, int target, const char* playLog);
  static void CALLBACK _SyncProc(HSYNC handle, DWORD channel, DWORD data, void* user);

  // play2's poll loop and the carry of its rewind distance.
  int play2Loop(sRewind& rewind, bool& endedByStop);
  int play2Carry(sRewind& rewind);

  // play_daisy's bitrate measurement, stream opening and poll loop.
  int daisyMeasureBitrate(const char* path, int& bitrate);
  int daisyOpen(const DaisyClip& clip, int bitrate, unsigned clipOffsetMs);
  int daisyLoop(sRewind& rewind, const DaisyClip& clip, unsigned clipOffsetMs, bool navToCallback);
  int daisyCarry(sRewind& rewind);
  int daisyCallback(const DaisyClip& clip, unsigned clipOffsetMs, int& pendingNav, int* restOut);
};

// The name of a channel state for the logs ("BASS_ACTIVE_PLAYING"); "unknown" for others.
const char* BassActiveName(int state);

// Plays a file or URL for the internet nodes with their help id and ignored keys; on a result
// other than ePlayError writes the final position and the duration through the non-null pointers.
int PlayFileOrUrl(const char* path, int* positionInOut, int stopMs, unsigned* durationOut, int bitrate,
                  int breakByConditions, int64_t knownSize);
