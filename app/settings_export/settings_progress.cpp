/*
 * Drives the wait-sound loop of a long operation and tells one process-wide observer about it.
 * Each step acts on the loop first and sends its text event afterwards, so an observer hears
 * "stop" once the loop's stop has returned.
 */
#include "app/settings_export/settings_progress.h"

#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/waits/SoundLoopThread.h"

#include <mutex>

namespace {

std::mutex g_observerLock;
SettingsProgressObserver g_observer;

void notify(const std::string& event)
{
  // Copied under the lock but called after its release: an observer that installs another one
  // would otherwise deadlock on this non-recursive mutex.
  SettingsProgressObserver observer;
  {
    std::lock_guard<std::mutex> lock(g_observerLock);
    observer = g_observer;
  }
  if (observer) observer(event);
}

}  // namespace

SettingsProgressObserver settings_progress_observe(SettingsProgressObserver observer)
{
  std::lock_guard<std::mutex> lock(g_observerLock);
  // After the swap the parameter holds the previous observer, which the caller can put back later.
  std::swap(g_observer, observer);
  return observer;
}

cSettingsProgress::cSettingsProgress()
    : m_loop(std::make_unique<SoundLoopThread>(
          [](unsigned percent, unsigned total) { AloudPercent(percent, total); }, "/Internal Card/sounds")),
      // Step 0 only brings the stored value into 0..2 (3 reads as 0, -1 as 2) without storing.
      m_method(cSettingsRuntime::getInstance(true)->longOperMethod(0))
{
  m_loop->setMethod(m_method);
  notify("method " + std::to_string(m_method));
}

cSettingsProgress::~cSettingsProgress()
{
  // "end" goes out last, when the loop no longer exists.
  m_loop->stop();
  m_loop.reset();
  notify("end");
}

void cSettingsProgress::start()
{
  m_loop->start();
  notify("start");
}

void cSettingsProgress::stop()
{
  m_loop->stop();
  notify("stop");
}

void cSettingsProgress::setPercent(int percent)
{
  m_loop->setPercent(percent);
  notify("percent " + std::to_string(percent));
}
