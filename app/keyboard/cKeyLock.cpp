/*
 * Owner and depth change only while the mutex is held, so unlock() updates them before it releases
 * the mutex.
 */
#include "app/keyboard/cKeyLock.h"

void cKeyLock::lock()
{
  m_mutex.lock();
  m_owner.store(std::this_thread::get_id());
  m_depth.fetch_add(1);
}

bool cKeyLock::try_lock()
{
  if (!m_mutex.try_lock()) return false;
  m_owner.store(std::this_thread::get_id());
  m_depth.fetch_add(1);
  return true;
}

void cKeyLock::unlock()
{
  if (m_depth.fetch_sub(1) == 1) m_owner.store(std::thread::id{});
  m_mutex.unlock();
}
