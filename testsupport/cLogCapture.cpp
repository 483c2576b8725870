/*
 * Swaps the program log's sink for one that stores each line under a mutex, which the queries also
 * take.
 */
#include "testsupport/cLogCapture.h"

cLogCapture::cLogCapture() : m_previousLevel(sdlog_get_level())
{
  sdlog_set_level(eLevelDebug);
  m_previousSink = sdlog_set_sink([this](int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.push_back({level, text});
  });
}

cLogCapture::~cLogCapture()
{
  // The lambda holds `this`, so it must be replaced before the members go.
  sdlog_set_sink(std::move(m_previousSink));
  sdlog_set_level(m_previousLevel);
}

std::vector<cLogCapture::Line> cLogCapture::lines() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_lines;
}

bool cLogCapture::contains(const std::string& text) const
{
  return count(text) > 0;
}

size_t cLogCapture::count(const std::string& text) const
{
  std::lock_guard<std::mutex> lock(m_lock);
  size_t n = 0;
  for (const Line& line : m_lines) {
    // A line holding the text twice counts once; empty text matches every line.
    if (line.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

void cLogCapture::clear()
{
  std::lock_guard<std::mutex> lock(m_lock);
  m_lines.clear();
}
