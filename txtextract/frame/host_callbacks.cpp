/*
 * Keeps the host's callback pointers in atomics and calls them on behalf of conversions.
 * Registration stores the pointers; each trampoline loads its own and calls it only when it is
 * set. cHostLongOperation ties start and stop to an object's lifetime and passes the handle from
 * start to the calls that follow.
 */
#include "txtextract/frame/host_callbacks.h"

#include <atomic>

namespace {

// Written once by the host before anything converts and only read afterwards; atomic so that
// a conversion on another thread than the registration sees whole pointers.
std::atomic<TxtLongOperationStartFn> g_start{nullptr};
std::atomic<TxtLongOperationCbFn> g_progress{nullptr};
std::atomic<TxtLongOperationStopFn> g_stop{nullptr};
std::atomic<TxtCheckKeyboardBreakFn> g_breakCheck{nullptr};

}  // namespace

void* TxtExtractRegisterExeExports(TxtLongOperationStartFn start, TxtLongOperationCbFn progress,
                                   TxtLongOperationStopFn stop, TxtCheckKeyboardBreakFn breakCheck)
{
  // Four separate stores, not one switch of the whole set: registering before any conversion keeps
  // start and stop from the same host.
  g_start.store(start, std::memory_order_release);
  g_progress.store(progress, std::memory_order_release);
  g_stop.store(stop, std::memory_order_release);
  g_breakCheck.store(breakCheck, std::memory_order_release);
  return reinterpret_cast<void*>(start);
}

void* HostLongOperationStart()
{
  // Loaded once, so the pointer tested is the pointer called.
  const TxtLongOperationStartFn start = g_start.load(std::memory_order_acquire);
  return start != nullptr ? start(nullptr) : nullptr;
}

void HostLongOperationCb(void* handle, unsigned position, unsigned maximum)
{
  const TxtLongOperationCbFn progress = g_progress.load(std::memory_order_acquire);
  if (progress != nullptr) progress(handle, position, maximum);
}

void HostLongOperationStop(void* handle)
{
  const TxtLongOperationStopFn stop = g_stop.load(std::memory_order_acquire);
  if (stop != nullptr) stop(handle);
}

int HostCheckKeyboardBreak(int kind)
{
  const TxtCheckKeyboardBreakFn breakCheck = g_breakCheck.load(std::memory_order_acquire);
  return breakCheck != nullptr ? breakCheck(kind) : 0;
}

// If the host's start throws, the object never exists and stop is not called.
cHostLongOperation::cHostLongOperation() : m_handle(HostLongOperationStart()) {}

cHostLongOperation::~cHostLongOperation() { HostLongOperationStop(m_handle); }

void cHostLongOperation::progress(unsigned position, unsigned maximum) const
{
  HostLongOperationCb(m_handle, position, maximum);
}
