/*
 * Builds and tears down the speech channel and hands tasks from calling threads to its task
 * thread. A caller first takes the task mutex and then waits for the idle event; resetting that
 * event claims the channel. It then either fills the task fields, sets the task event and releases
 * the mutex, or gives the claim back through endTaskUnused. Because the idle event stays unset
 * after a hand-over, the next caller can own the mutex yet still waits for the running task. Speed
 * changes, keys and an ended task thread break off both waits.
 */
#include "sound/speech/cSoundChannelLockStatic.h"

#include <cstring>
#include <new>

#include "app/log/sdlog.h"
#include "platform/bass/bass.h"
#include "platform/wince/wince.h"
#include "sound/speech/speech_keys.h"

namespace {

void close_handle(HANDLE& handle)
{
  if (handle)
    CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

std::atomic<int> g_speedKeysBySpeech{1};
std::atomic<int> g_speedDocMode{0};
std::atomic<int> g_interceptSpeedKeys{0};

HANDLE cSoundChannelLockStatic::orNever(HANDLE handle)
{
  // Stands in for a subscription btnhub refused, so every wait keeps its fixed layout.
  static const HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  return handle ? handle : never;
}

cSoundChannelLockStatic& cSoundChannelLockStatic::instance()
{
  static cSoundChannelLockStatic channel;
  return channel;
}

cSoundChannelLockStatic::cSoundChannelLockStatic()
{
  // Creates the shared never-set event now, before the task thread exists.
  orNever(nullptr);
  for (__WAVEBUFFER__& buffer : m_buffers) {
    buffer.header = new WAVEHDR{};
    // Lets code that is given only the header find its buffer again.
    buffer.header->dwUser = reinterpret_cast<DWORD_PTR>(&buffer);
    buffer.semaphore = CreateSemaphore(nullptr, 1, 1, nullptr);
    buffer.owner = this;
  }
  // Auto-reset, so one hand-over wakes the task thread once; the events below are manual-reset and
  // keep their state for every waiter until reset explicitly.
  m_hTaskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  m_hQuitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hIdleEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  hSpeedChangeEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hAnnouncerStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Created already owned, so no other thread can take it until the constructor has stored the
  // thread handle and set the priority.
  m_hTaskMutex = CreateMutex(nullptr, TRUE, nullptr);
  g_speedKeysBySpeech = 1;
  g_speedDocMode = 0;
  m_hTaskThread = CreateThread(nullptr, 0, taskThread, this, 0, &m_taskThreadId);
  if (m_hTaskThread)
    SetThreadPriority(m_hTaskThread, THREAD_PRIORITY_LOWEST);
  else
    sdlog_error("%s: task thread not created", "cSoundChannelLockStatic::cSoundChannelLockStatic");
  ReleaseMutex(m_hTaskMutex);
}

void cSoundChannelLockStatic::shutdown()
{
  // Quit is set before the speed event, so a task broken off by the speed event already finds quit
  // set.
  SetEvent(m_hQuitEvent);
  SetEvent(hSpeedChangeEvent);
  // The ended thread's handle stays open: the waits of a later task see it and refuse.
  if (m_hTaskThread)
    WaitForSingleObject(m_hTaskThread, INFINITE);
  // The thread has ended, so the event that broke off its task must not linger as a pending speed
  // change.
  ResetEvent(hSpeedChangeEvent);
  stopSpeedWorker();
}

cSoundChannelLockStatic::~cSoundChannelLockStatic()
{
  // Threads must end before the handles they use are closed. After an earlier shutdown this
  // returns quickly, because the handle of an ended thread stays signalled.
  shutdown();
  close_handle(m_hTaskThread);
  close_handle(m_hIdleEvent);
  close_handle(m_hTaskMutex);
  close_handle(m_hQuitEvent);
  close_handle(m_hTaskEvent);
  close_handle(m_hAnnouncerStop);
  close_handle(hSpeedChangeEvent);
  m_bass.free();
  for (__WAVEBUFFER__& buffer : m_buffers) {
    buffer.releaseCopy();
    delete buffer.header;
    buffer.header = nullptr;
    close_handle(buffer.semaphore);
  }
  m_stack.clear();
}

cSoundChannelLockStatic::cBassContext::~cBassContext()
{
  free();
}

void cSoundChannelLockStatic::cBassContext::free()
{
  if (stream)
    BASS_StreamFree(stream);
  // Zeroing the stream makes a second call, such as the one from the destructor, do nothing.
  stream = 0;
}

void cSoundChannelLockStatic::phraseLock()
{
  m_phraseLock.lock();
}

bool cSoundChannelLockStatic::phraseTryLock()
{
  return m_phraseLock.try_lock();
}

void cSoundChannelLockStatic::phraseUnlock()
{
  m_phraseLock.unlock();
}

void cSoundChannelLockStatic::setSoundProfile(eSoundProfile profile)
{
  m_profile = profile;
}

void cSoundChannelLockStatic::setKeyKind(int keyKind)
{
  m_keyKind = keyKind;
}

bool cSoundChannelLockStatic::speedChangePending() const
{
  // A zero timeout only polls, and the manual-reset event stays set for the other waiters.
  return WaitForSingleObject(hSpeedChangeEvent, 0) == WAIT_OBJECT_0;
}

HANDLE cSoundChannelLockStatic::subscribeTaskKeys(int keyKind)
{
  return btnhub_subscribe(speech_key_set(keyKind), nullptr, this);
}

// On eSpeechBreakNone the caller owns the task mutex and the idle event is reset; on every other
// result the mutex is not held.
int cSoundChannelLockStatic::_PrepareTask(HANDLE subscription)
{
  // When several handles are signalled the lowest index wins, so an ended thread, a speed change
  // or a key goes before a free mutex.
  const HANDLE toMutex[] = {orNever(m_hTaskThread), hSpeedChangeEvent, orNever(subscription), m_hTaskMutex};
  const DWORD got = WaitForMultipleObjects(4, toMutex, FALSE, INFINITE);
  if (got == WAIT_OBJECT_0 + 1)
    return eSpeechBreakSpeed;
  if (got == WAIT_OBJECT_0 + 2)
    return eSpeechBreakKey;
  // An abandoned mutex still belongs to this thread, so it counts as acquired.
  if (got != WAIT_OBJECT_0 + 3 && got != WAIT_ABANDONED_0 + 3)
    return eSpeechBreakError;

  const HANDLE toIdle[] = {toMutex[0], hSpeedChangeEvent, toMutex[2], m_hIdleEvent};
  const DWORD idle = WaitForMultipleObjects(4, toIdle, FALSE, INFINITE);
  if (idle != WAIT_OBJECT_0 + 3) {
    ReleaseMutex(m_hTaskMutex);
    if (idle == WAIT_OBJECT_0 + 1)
      return eSpeechBreakSpeed;
    return idle == WAIT_OBJECT_0 + 2 ? eSpeechBreakKey : eSpeechBreakError;
  }

  ResetEvent(m_hIdleEvent);
  // Copied for this task, so later calls of the setters affect only the tasks after it.
  m_taskKeyKind = m_keyKind;
  m_taskProfile = m_profile;
  if (m_hBtnhubEventTask) {
    sdlog_error("%s: stale m_hBtnhubEventTask", "cSoundChannelLockStatic::_PrepareTask");
    btnhub_unsubscribe(m_hBtnhubEventTask);
  }
  m_hBtnhubEventTask = subscribeTaskKeys(m_taskKeyKind);
  return eSpeechBreakNone;
}

// The subscription here covers only the wait; _PrepareTask makes a separate one that lasts for the
// task. After a 0 result the caller must call startTask or endTaskUnused, or the mutex stays
// locked.
int cSoundChannelLockStatic::prepareTask()
{
  const HANDLE keys = subscribeTaskKeys(m_keyKind);
  const int prepared = _PrepareTask(keys);
  btnhub_unsubscribe(keys);
  return prepared;
}

void cSoundChannelLockStatic::endTaskUnused(int result)
{
  m_taskResult = result;
  btnhub_unsubscribe(m_hBtnhubEventTask);
  m_hBtnhubEventTask = nullptr;
  // Idle is set before the mutex is released, so the next owner passes its second wait at once.
  SetEvent(m_hIdleEvent);
  ReleaseMutex(m_hTaskMutex);
}

int cSoundChannelLockStatic::startTask(int type, const void* data, size_t length, std::vector<std::string> transcript)
{
  try {
    const auto* bytes = static_cast<const char*>(data);
    // Copies the bytes, so the caller may free its data as soon as the call returns.
    m_taskData.assign(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    if (type == 1)
      sdlog_error("%s-, low mem", "cSoundChannelLockStatic::StartSynthTask");
    endTaskUnused(eSpeechBreakError);
    return eSpeechBreakError;
  }
  m_taskType = type;
  m_taskResult = 0;
  m_taskLength = length;
  m_taskTranscript = std::move(transcript);
  m_transcriptWritten = false;
  m_breakReason = 0;
  // Set last, once all task fields are filled, because the task thread may start on them
  // immediately.
  SetEvent(m_hTaskEvent);
  ReleaseMutex(m_hTaskMutex);
  return eSpeechBreakNone;
}

int cSoundChannelLockStatic::StartSynthTask(const char* text, std::vector<std::string> transcript, bool secret)
{
  if (const int prepared = prepareTask())
    return prepared;
  if (!text || !*text) {
    endTaskUnused(0);
    return 0;
  }
  // Written only after the channel is claimed, since an earlier task may still need its own value.
  m_taskSecret = secret;
  return startTask(1, text, std::strlen(text), std::move(transcript));
}

int cSoundChannelLockStatic::StartPlayTask(const void* data, size_t length, std::vector<std::string> transcript)
{
  if (const int prepared = prepareTask())
    return prepared;
  return startTask(3, data, data ? length : 0, std::move(transcript));
}

// Claims the channel like a task but starts none. The last result is put back unchanged, so
// another waiter reads the same value. A key or speed change during the wait is returned in place
// of that result.
int cSoundChannelLockStatic::WaitFinish()
{
  if (const int prepared = prepareTask())
    return prepared;
  const int result = m_taskResult;
  endTaskUnused(result);
  return result;
}
