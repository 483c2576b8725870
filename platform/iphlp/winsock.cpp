// Winsock's start-up count and the address-list change requests.
#include "platform/iphlp/address_changes.h"
#include "platform/iphlp/winsock.h"

#include "platform/wince/events.h"
#include "platform/wince/lasterror.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <algorithm>
#include <vector>

namespace {

constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEFAULT = 10014;
constexpr WORD kHighestVersion = MAKEWORD(2, 2);

// A pending overlapped request. The event belongs to the caller and is not closed here.
struct sRequest {
  SOCKET socket;
  HANDLE event;
};

// A caller blocked in WSAIoctl without an overlapped record.
struct sBlockingWait {
  SOCKET socket;
  bool closed = false;
};

// State shared by all callers, guarded by lock. A change empties the requests, while blocked
// callers are told through changed and look at generation or their own closed flag.
struct cChanges {
  std::mutex lock;
  std::condition_variable changed;
  int started = 0;
  // Counts changes, so that a blocking wait sees the next one; a closed socket ends its wait.
  unsigned long generation = 0;
  std::vector<sRequest> requests;
  // Points to records on the stacks of blocked callers; each must be taken out before its WSAIoctl
  // returns.
  std::vector<sBlockingWait*> waits;
};

cChanges& changes()
{
  static cChanges* const instance = new cChanges;
  return *instance;
}

// Lets a call record its error and return in one statement; WSAGetLastError reads the value back.
int fail(int error)
{
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

}  // namespace

void iphlp_address_list_changed()
{
  std::vector<sRequest> woken;
  {
    cChanges& all = changes();
    std::lock_guard<std::mutex> guard(all.lock);
    ++all.generation;
    // Takes the whole list and leaves it empty, so each request is woken once and one added from
    // now on waits for the next change.
    woken.swap(all.requests);
  }
  changes().changed.notify_all();
  // Outside the lock: setting an event may run a waiter at once.
  for (const sRequest& request : woken) SetEvent(request.event);
}

int WSAStartup(WORD version, WSADATA* data)
{
  // The major version is in the low byte, as MAKEWORD(major, minor) puts it.
  const BYTE major = static_cast<BYTE>(version & 0xFF);
  const BYTE minor = static_cast<BYTE>(version >> 8);
  // Start-up errors are returned directly and do not go through the last error.
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (data == nullptr) return WSAEFAULT;
  *data = WSADATA{};
  // A higher request is answered with 2.2, so 2.3 and 3.0 both give 2.2; 1.1 is confirmed as
  // asked.
  data->wVersion = major > 2 || (major == 2 && minor > 2) ? kHighestVersion : version;
  data->wHighVersion = kHighestVersion;
  std::strcpy(data->szDescription, "WinSock 2.2");
  std::strcpy(data->szSystemStatus, "Running");
  cChanges& all = changes();
  std::lock_guard<std::mutex> guard(all.lock);
  ++all.started;
  return 0;
}

int WSACleanup()
{
  cChanges& all = changes();
  std::lock_guard<std::mutex> guard(all.lock);
  if (all.started == 0) return fail(WSANOTINITIALISED);
  --all.started;
  return 0;
}

int WSAGetLastError()
{
  return static_cast<int>(GetLastError());
}

int WSAIoctl(SOCKET socket, DWORD code, void*, DWORD, void*, DWORD, DWORD* returned, WSAOVERLAPPED* overlapped,
             void*)
{
  if (returned != nullptr) *returned = 0;
  cChanges& all = changes();
  std::unique_lock<std::mutex> guard(all.lock);
  if (all.started == 0) return fail(WSANOTINITIALISED);
  if (code != SIO_ADDRESS_LIST_CHANGE || socket == INVALID_SOCKET) return fail(WSAEINVAL);
  // Asks for the descriptor's flags only to learn whether it is open.
  if (::fcntl(socket, F_GETFD) == -1) return fail(WSAENOTSOCK);
  if (overlapped != nullptr) {
    if (overlapped->hEvent == nullptr) return fail(WSAEINVAL);
    all.requests.push_back(sRequest{socket, overlapped->hEvent});
    // The normal outcome, not a failure: Winsock reports a request that will finish later in this
    // way.
    return fail(WSA_IO_PENDING);
  }
  // Read under the lock that the wait releases, so no change can slip in between. With 4 seen
  // here, the wait ends once the count is 5 or more; a wake without a change goes back to waiting.
  const unsigned long seen = all.generation;
  sBlockingWait wait{socket};
  all.waits.push_back(&wait);
  all.changed.wait(guard, [&] { return wait.closed || all.generation != seen; });
  // The lock is held again here, so the record leaves the list before it goes out of scope.
  std::erase(all.waits, &wait);
  // A close wins over a change that came at the same time.
  if (wait.closed) return fail(WSAENOTSOCK);
  return 0;
}

int closesocket(SOCKET socket)
{
  {
    cChanges& all = changes();
    std::lock_guard<std::mutex> guard(all.lock);
    // Done before the descriptor is closed, because the host may then give the same number to a
    // new socket, which would inherit the old requests.
    std::erase_if(all.requests, [&](const sRequest& request) { return request.socket == socket; });
    for (sBlockingWait* wait : all.waits)
      if (wait->socket == socket) wait->closed = true;
  }
  changes().changed.notify_all();
  if (::close(socket) != 0) return fail(WSAENOTSOCK);
  return 0;
}
