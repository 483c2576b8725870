/*
 * Forwards length, read, seek and tell requests to the parent. Each of them goes through
 * prebuffer() first, which also checks that a parent exists, so m_parent is used only after it has
 * succeeded; otherwise the request fails with 0, -1 or false.
 */
#include "streaming/MyBassFilters/MyBassFilterNull.h"

MyBassFilterNull::MyBassFilterNull() : MyBassFilterBase("null") {}

// Only drops the flag: the parent is not moved until the next request arrives.
void MyBassFilterNull::set_start_time(uint32_t startMs)
{
  m_start_time = startMs;
  m_prebuffered = false;
}

bool MyBassFilterNull::prebuffer()
{
  if (m_prebuffered) return true;
  if (!m_parent) return false;
  m_prebuffered = m_parent->prebuffer_to(m_start_time);
  return m_prebuffered;
}

uint64_t MyBassFilterNull::length_provider()
{
  if (!prebuffer()) return 0;
  uint64_t length = m_parent->length_provider();
  log_message(5, "%s: lenght = %llu", "MyBassFilterNull::length_provider", static_cast<unsigned long long>(length));
  return length;
}

int64_t MyBassFilterNull::read_provider(void* buffer, uint32_t length, uint32_t limit)
{
  if (!prebuffer()) return -1;
  return m_parent->read_provider(buffer, length, limit);
}

bool MyBassFilterNull::seek_provider(uint64_t offset)
{
  if (!prebuffer()) return false;
  log_message(5, "%s: %llu", "MyBassFilterNull::seek_provider", static_cast<unsigned long long>(offset));
  return m_parent->seek_provider(offset);
}

bool MyBassFilterNull::tellg_provider(uint64_t* position)
{
  if (!prebuffer()) return false;
  bool valid = m_parent->tellg_provider(position);
  log_message(5, "%s: %llu", "MyBassFilterNull::tellg_provider", static_cast<unsigned long long>(*position));
  return valid;
}

// There is no worker to wait for, so the timeout is ignored and success is reported at once.
int MyBassFilterNull::self_wait_downloader(DWORD)
{
  m_state = eStateSucceeded;
  return m_state;
}
