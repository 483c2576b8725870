/*
 * Checkpoints are kept in a vector in order of first use, and begin and end find their entry by
 * the key "name:line". The mutex guards that list, while the stopwatch fields are changed without
 * it. CMyProfilerCheckpoint pairs begin and end over a scope, and writeReport sets each total
 * against the stopwatch time and then empties the list. saveReport wraps writeReport to copy the
 * text into a file as well.
 */
#include "app/utils/CMyProfiler.h"

#include "app/log/log_paths.h"
#include "app/text/text_paths.h"
#include "app/win32any/io_path.h"
#include "platform/clock/clock.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

constexpr uint32_t kWarningLimitMs = 1000;

}  // namespace

CMyProfiler::CMyProfiler(const std::string& name) : m_name(name) {}

CMyProfiler::~CMyProfiler()
{
  if (!m_checkpoints.empty()) writeReport(std::cout);
}

uint32_t CMyProfiler::currentTime()
{
  return GetTickCount();
}

void CMyProfiler::setWarningSink(WarningSink sink)
{
  m_warningSink = std::move(sink);
}

void CMyProfiler::timerStart()
{
  // A start while already running moves the start point, and the time since the earlier start is
  // not counted.
  m_running = true;
  m_timerStart = currentTime();
}

void CMyProfiler::timerStop()
{
  if (!m_running) return;
  m_running = false;
  const uint32_t now = currentTime();
  // Unsigned subtraction survives a wrap of the tick count: from 0xfffffff0 to 0x10 gives 32 ms.
  m_measured += now - m_timerStart;
  m_timerStart = now;
}

// Call with m_lock held; the pointer is good only until the list grows or is cleared.
CMyProfiler::Checkpoint* CMyProfiler::find(const std::string& key)
{
  for (Checkpoint& checkpoint : m_checkpoints) {
    if (checkpoint.key == key) return &checkpoint;
  }
  return nullptr;
}

std::string CMyProfiler::checkpoint_begin(const char* name, unsigned line)
{
  std::string key = name != nullptr ? name : "";
  key += ":" + std::to_string(line);
  std::lock_guard<std::mutex> guard(m_lock);
  Checkpoint* checkpoint = find(key);
  if (checkpoint == nullptr) {
    m_checkpoints.push_back(Checkpoint{key});
    checkpoint = &m_checkpoints.back();
  }
  ++checkpoint->hits;
  checkpoint->start = currentTime();
  checkpoint->open = true;
  return key;
}

void CMyProfiler::checkpoint_end(const std::string& key, uint32_t)
{
  std::lock_guard<std::mutex> guard(m_lock);
  Checkpoint* checkpoint = find(key);
  // A report taken during a pass has emptied the list, so the end of that pass finds nothing and
  // is ignored.
  if (checkpoint == nullptr) return;
  checkpoint->open = false;
  const uint32_t elapsed = currentTime() - checkpoint->start;
  checkpoint->total += elapsed;
  if (elapsed <= kWarningLimitMs || !m_warningSink) return;
  char text[128];
  // A long key is cut to fit the buffer, and the length passed on is that of the cut text.
  std::snprintf(text, sizeof text, "%s:%s TOO MUCH TIME ELAPSED (%ums)", "CMyProfiler::checkpoint_end",
                key.c_str(), static_cast<unsigned>(elapsed));
  // The sink runs with m_lock held, so it must not call the checkpoint or report methods: the
  // mutex is not recursive.
  m_warningSink(text, std::char_traits<char>::length(text));
}

void CMyProfiler::writeReport(std::ostream& stream)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_checkpoints.empty()) return;
  stream << "== profiler " << m_name << " report begin ===\n";
  stream << "measuring time " << m_measured << " ms.\n";
  for (const Checkpoint& checkpoint : m_checkpoints) {
    // In 64 bits: a total above 42949672 ms would overflow when multiplied by 100.
    const uint64_t percent = m_measured == 0 ? 0 : uint64_t{checkpoint.total} * 100 / m_measured;
    // A total of 250 over 4 hits with 1000 ms measured prints 25% and average 62, as both
    // divisions drop the remainder.
    stream << checkpoint.key << ": hit count " << checkpoint.hits << ", total time " << checkpoint.total
           << " (" << percent << "%)";
    if (checkpoint.hits > 1) stream << ", average " << checkpoint.total / checkpoint.hits;
    stream << "\n";
  }
  stream << "== profiler " << m_name << " report end ===\n\n";
  // The measured time is not reset here and goes on adding up across reports.
  m_checkpoints.clear();
}

bool CMyProfiler::saveReport(const char* fileName, bool force, std::iostream* stream)
{
  std::stringstream ownStream;
  std::iostream& out = stream != nullptr ? *stream : ownStream;
  out.clear();
  {
    // The lock is released before writeReport, which takes it again; holding it across that call
    // would deadlock.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_checkpoints.empty() && !force) return false;
  }
  writeReport(out);
  std::string path = std::string(kLogsFolder) + "/";
  path += fileName != nullptr ? std::string(fileName) : escape_file_name(m_name, 260) + "-profile.log";
  std::string host;
  // A path that cannot be mapped or a file that does not open leaves the result true, with the
  // report still in the stream.
  if (io_host_path(path, host)) {
    std::ofstream file(host, std::ios::app | std::ios::binary);
    if (file) {
      // Copies from the start of the stream, so text the caller had already put there goes into
      // the file too.
      out.seekg(0);
      file << out.rdbuf();
    }
  }
  out.clear();
  out.seekg(0);
  return true;
}

// The profiler is held by reference and must outlive this object.
CMyProfilerCheckpoint::CMyProfilerCheckpoint(CMyProfiler& profiler, const char* name, unsigned line)
    : m_profiler(profiler), m_key(profiler.checkpoint_begin(name, line))
{
}

CMyProfilerCheckpoint::~CMyProfilerCheckpoint()
{
  m_profiler.checkpoint_end(m_key, 1000);
}
