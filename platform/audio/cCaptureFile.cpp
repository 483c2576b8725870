/*
 * Writes played PCM to WAV files and decides which file a device gets. The constructor walks the
 * numbered names and claims one in a table shared by the process, transfer() appends to it, and
 * the destructor hands it back with its new length so that the next device can go on from there.
 * The table is used under one lock; transfer() takes none because it touches only its own device's
 * members.
 */
#include "platform/audio/cCaptureFile.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/audio/wav_file.h"

namespace {

// What this process has written to each capture file: its format and length, and whether an
// open device holds it. A file not yet in the table is started afresh.
struct sSlot {
  WAVEFORMATEX format{};
  uint32_t dataBytes = 0;
  bool held = false;
};

std::mutex g_slotsLock;
// Never destroyed: a device may still be closed by a thread that outlives static destruction.
std::map<std::string, sSlot>& slots()
{
  static auto* table = new std::map<std::string, sSlot>;
  return *table;
}

bool same_format(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
  return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample;
}

}  // namespace

std::string capture_slot_path(const std::string& basePath, unsigned n)
{
  if (n == 0)
    return basePath;
  const size_t slash = basePath.rfind('/');
  const size_t dot = basePath.rfind('.');
  // A dot before the last slash belongs to a directory: "a.b/rec" with n = 1 gives
  // "a.b/rec.1.wav", while "a/rec.wav" gives "a/rec.1.wav".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? basePath.substr(0, dot) : basePath;
  const std::string extension = hasExtension ? basePath.substr(dot) : ".wav";
  return stem + "." + std::to_string(n) + extension;
}

cCaptureFile::cCaptureFile(const std::string& basePath, const WAVEFORMATEX& format) : m_format(format)
{
  std::lock_guard<std::mutex> guard(g_slotsLock);
  for (unsigned n = 0;; ++n) {
    const std::string candidate = capture_slot_path(basePath, n);
    auto found = slots().find(candidate);
    if (found == slots().end()) {
      // Empties a file left by an earlier run; a name already in the table is opened with "r+b"
      // below, which keeps its contents.
      m_file = std::fopen(candidate.c_str(), "w+b");
      if (!m_file)
        return;
      slots()[candidate] = sSlot{format, 0, true};
      m_path = candidate;
      const std::vector<uint8_t> header = wav_header(m_format, 0);
      std::fwrite(header.data(), 1, header.size(), m_file);
      std::fflush(m_file);
      return;
    }
    if (found->second.held || !same_format(found->second.format, format))
      continue;
    m_file = std::fopen(candidate.c_str(), "r+b");
    if (!m_file)
      return;
    found->second.held = true;
    m_path = candidate;
    m_dataBytes = found->second.dataBytes;
    std::fseek(m_file, 0, SEEK_END);
    return;
  }
}

cCaptureFile::~cCaptureFile()
{
  if (!m_file)
    return;
  // Closed before the slot is freed, so that the next holder never has the file open together with
  // this one.
  std::fclose(m_file);
  std::lock_guard<std::mutex> guard(g_slotsLock);
  sSlot& slot = slots()[m_path];
  slot.held = false;
  slot.dataBytes = m_dataBytes;
}

void cCaptureFile::transfer(uint8_t* data, size_t bytes)
{
  if (!m_file || bytes == 0)
    return;
  // The header rewrite below leaves the position near the start, so each call seeks to the end
  // first.
  std::fseek(m_file, 0, SEEK_END);
  std::fwrite(data, 1, bytes, m_file);
  m_dataBytes += static_cast<uint32_t>(bytes);
  const std::vector<uint8_t> header = wav_header(m_format, m_dataBytes);
  std::fseek(m_file, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), m_file);
  std::fflush(m_file);
}
