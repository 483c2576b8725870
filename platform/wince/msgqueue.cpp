/*
 * Implements message queues as one shared cMsgQueue with a cMsgQueueEnd for each handle, either a
 * reader or a writer. Reads and writes find their end, take the kernel lock, wait until the queue
 * has a message or room or is broken, and then move one message. Every push, pop, attach and
 * detach wakes all ends, so blocked calls test their conditions again. The ends keep the queue
 * alive, while the poster used for notifications holds it weakly and does not wait for room.
 */
#include "platform/wince/msgqueue.h"

#include "platform/wince/namedobjects.h"
#include "platform/wince/waits.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

class cMsgQueueEnd;

// The queue itself, shared by its handles; all of it is guarded by the kernel lock.
class cMsgQueue : public cKernelObject {
public:
  explicit cMsgQueue(const MSGQUEUEOPTIONS& options) : m_options(options) {}

  struct Message {
    std::vector<uint8_t> bytes;
    DWORD flags;
  };

  const MSGQUEUEOPTIONS& options() const { return m_options; }
  bool empty() const { return m_messages.empty(); }
  // A dwMaxMessages of 0 means no limit. With a limit of 2 the queue is full once the second
  // message is in.
  bool full() const { return m_options.dwMaxMessages != 0 && m_messages.size() >= m_options.dwMaxMessages; }
  bool allowsBroken() const { return (m_options.dwFlags & MSGQUEUE_ALLOW_BROKEN) != 0; }

  // Whether no handle of the other side is open, which breaks the queue.
  bool otherSideGone(bool reader) const
  {
    // The argument is the caller's own side: otherSideGone(true) looks for a writer, and with only
    // reader ends attached it answers true.
    return std::none_of(m_ends.begin(), m_ends.end(), [&](const cMsgQueueEnd* end) { return isReader(end) != reader; });
  }

  Message& front() { return m_messages.front(); }
  void pop();
  void push(Message message);

  // Queues the message unless it is too large or there is no room. Kernel lock held.
  bool tryPush(const void* data, DWORD size);

  void attach(cMsgQueueEnd* end);
  void detach(cMsgQueueEnd* end);

private:
  static bool isReader(const cMsgQueueEnd* end);
  void wakeAll();

  const MSGQUEUEOPTIONS m_options;
  std::deque<Message> m_messages;
  // Plain pointers are enough because an end attaches in its constructor and detaches in its
  // destructor, both under the kernel lock.
  std::vector<cMsgQueueEnd*> m_ends;
};

// One handle's side of a queue.
class cMsgQueueEnd : public cWaitable {
public:
  cMsgQueueEnd(std::shared_ptr<cMsgQueue> queue, bool reader) : m_queue(std::move(queue)), m_reader(reader)
  {
    std::lock_guard<std::mutex> guard(kernelLock());
    m_queue->attach(this);
  }

  ~cMsgQueueEnd() override
  {
    // Because the destructor takes the kernel lock, which is not recursive, the last reference to
    // an end must not be dropped while that lock is held.
    std::lock_guard<std::mutex> guard(kernelLock());
    m_queue->detach(this);
  }

  bool isSignalled(DWORD) const override { return m_reader ? !m_queue->empty() : !m_queue->full(); }

  // Kernel lock held.
  void wake() { wakeWaiters(); }

  cMsgQueue& queue() { return *m_queue; }
  const std::shared_ptr<cMsgQueue>& queueShared() const { return m_queue; }
  bool reader() const { return m_reader; }

private:
  const std::shared_ptr<cMsgQueue> m_queue;
  const bool m_reader;
};

bool cMsgQueue::isReader(const cMsgQueueEnd* end)
{
  return end->reader();
}

void cMsgQueue::wakeAll()
{
  // Each waiter is registered with the end it waits on, not with the queue, so every end has to be
  // woken.
  for (cMsgQueueEnd* end : m_ends) end->wake();
}

void cMsgQueue::pop()
{
  m_messages.pop_front();
  wakeAll();
}

void cMsgQueue::push(Message message)
{
  m_messages.push_back(std::move(message));
  wakeAll();
}

bool cMsgQueue::tryPush(const void* data, DWORD size)
{
  // A message of exactly cbMaxMessage bytes still fits.
  if (size > m_options.cbMaxMessage || full()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  push({std::vector<uint8_t>(bytes, bytes + size), 0});
  return true;
}

void cMsgQueue::attach(cMsgQueueEnd* end)
{
  m_ends.push_back(end);
  wakeAll();
}

void cMsgQueue::detach(cMsgQueueEnd* end)
{
  std::erase(m_ends, end);
  // Blocked calls on the other side look again: the queue may now be broken.
  wakeAll();
}

// The queue end a handle names, checked for the side the call needs; null with the error.
std::shared_ptr<cMsgQueueEnd> endFor(HANDLE handle, bool reader)
{
  std::shared_ptr<cMsgQueueEnd> end = wince_handle_object_as<cMsgQueueEnd>(handle);
  // A handle that names no queue end has its error from the lookup; a reader used for writing, or
  // the reverse, gets ERROR_ACCESS_DENIED.
  if (end && end->reader() != reader) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return end;
}

BOOL fail(DWORD error)
{
  SetLastError(error);
  return FALSE;
}

}  // namespace

HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options)
{
  if (options == nullptr || options->dwSize < sizeof(MSGQUEUEOPTIONS) || options->cbMaxMessage == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool reader = options->bReadAccess != FALSE;
  // The name files the queue; each handle is an end of its own on it.
  const std::shared_ptr<cMsgQueue> queue = wince_named_object_of<cMsgQueue>(
      eNamespaceMsgQueue, name, [&] { return std::make_shared<cMsgQueue>(*options); });
  if (!queue) return nullptr;
  // Saved and set again below, so that building the end cannot change what opening the queue left
  // as last error.
  const DWORD createError = GetLastError();
  try {
    auto end = std::make_shared<cMsgQueueEnd>(queue, reader);
    SetLastError(createError);
    return wince_open_created(std::move(end));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout, DWORD* flags)
{
  // Declared before the lock so that it is destroyed after it: if another thread closes the handle
  // during the wait, this is the last reference, and the end's destructor needs the kernel lock.
  const std::shared_ptr<cMsgQueueEnd> end = endFor(queue, true);
  if (!end) return FALSE;
  if (buffer == nullptr || bytesRead == nullptr) return fail(ERROR_INVALID_PARAMETER);
  std::unique_lock<std::mutex> lock(cWaitable::kernelLock());
  cMsgQueue& messages = end->queue();
  const auto broken = [&] { return !messages.allowsBroken() && messages.otherSideGone(true); };
  // Messages are looked at before breakage, so what departed writers left behind can still be
  // read.
  if (!wince_wait_until(lock, *end, [&] { return !messages.empty() || broken(); }, timeout)) {
    return fail(ERROR_TIMEOUT);
  }
  // The wait ended without a message, which leaves only a broken queue as the reason.
  if (messages.empty()) return fail(ERROR_PIPE_NOT_CONNECTED);
  cMsgQueue::Message& message = messages.front();
  // The message stays at the front, so the caller can read it again with a larger buffer;
  // bytesRead is not written.
  if (message.bytes.size() > bufferSize) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, message.bytes.data(), message.bytes.size());
  *bytesRead = static_cast<DWORD>(message.bytes.size());
  if (flags != nullptr) *flags = message.flags;
  // Comes last because message refers to the element that pop destroys.
  messages.pop();
  return TRUE;
}

BOOL WriteMsgQueue(HANDLE queue, LPCVOID data, DWORD size, DWORD timeout, DWORD flags)
{
  const std::shared_ptr<cMsgQueueEnd> end = endFor(queue, false);
  if (!end) return FALSE;
  if (data == nullptr && size > 0) return fail(ERROR_INVALID_PARAMETER);
  std::unique_lock<std::mutex> lock(cWaitable::kernelLock());
  cMsgQueue& messages = end->queue();
  // Tested before the wait, since no amount of room would let a message over the limit in.
  if (size > messages.options().cbMaxMessage) return fail(ERROR_INSUFFICIENT_BUFFER);
  const auto broken = [&] { return !messages.allowsBroken() && messages.otherSideGone(false); };
  if (!wince_wait_until(lock, *end, [&] { return !messages.full() || broken(); }, timeout)) {
    return fail(ERROR_TIMEOUT);
  }
  // Unlike a read, a write fails on a broken queue even when there is room, as no reader is there
  // to take the message. With MSGQUEUE_ALLOW_BROKEN it is queued until the limit is reached.
  if (broken()) return fail(ERROR_PIPE_NOT_CONNECTED);
  const auto* bytes = static_cast<const uint8_t*>(data);
  messages.push({std::vector<uint8_t>(bytes, bytes + size), flags});
  return TRUE;
}

std::function<bool(const void* data, DWORD size)> wince_msgqueue_poster(HANDLE queue)
{
  const std::shared_ptr<cMsgQueueEnd> end = wince_handle_object_as<cMsgQueueEnd>(queue);
  // An empty function tells the caller that the handle names no queue.
  if (!end) return {};
  // A weak hold: a registration must not keep a queue alive that its owner has closed.
  std::weak_ptr<cMsgQueue> target = end->queueShared();
  return [target](const void* data, DWORD size) {
    const std::shared_ptr<cMsgQueue> messages = target.lock();
    if (!messages) return false;
    std::lock_guard<std::mutex> guard(cWaitable::kernelLock());
    // Does not wait: a full queue or an oversized message gives false at once.
    return messages->tryPush(data, size);
  };
}

BOOL CloseMsgQueue(HANDLE queue)
{
  // The reference from this check is gone before CloseHandle runs, so closing can destroy the end
  // if no other call is using it.
  if (!wince_handle_object_as<cMsgQueueEnd>(queue)) return FALSE;
  return CloseHandle(queue);
}
