// The reader side of the download cache: the non-blocking read BASS pulls through and the
// blocking read of the box model.
#include "streaming/bassfc/FileCache.h"

#include "platform/clock/clock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPollMs = 100;
constexpr uint32_t kPieceWaitMs = 30000;

}  // namespace

bool FileCache::setFilePos(uint32_t pos)
{
  if (pos > file_size) return false;
  file_pos = pos;
  m_read_valid = false;
  return true;
}

// Waits for the piece up to 30 s (or not at all without `wait`); false when it stays missing.
bool FileCache::waitPresent(uint32_t piece, bool wait, bool abortable)
{
  const uint32_t started = GetTickCount();
  while (!isPiecePresent(piece)) {
    if (!wait || (abortable && m_aborted) || GetTickCount() - started > kPieceWaitMs) return false;
    Sleep(kPollMs);
  }
  return true;
}

bool FileCache::fillReadBuffer(bool wait)
{
  const uint32_t piece = file_pos / FC_PIECE_SIZE;
  if (m_read_valid && m_read_piece == piece) return true;
  m_read_valid = false;
  if (m_read_file == nullptr || !waitPresent(piece, wait, false)) return false;
  if (m_read_buffer.size() != FC_PIECE_SIZE) m_read_buffer.assign(FC_PIECE_SIZE, 0);
  if (std::fseek(m_read_file, static_cast<long>(piece) * FC_PIECE_SIZE, SEEK_SET) != 0) return false;
  const size_t got = std::fread(m_read_buffer.data(), 1, FC_PIECE_SIZE, m_read_file);
  if (got == 0) return false;
  m_read_piece = piece;
  m_read_length = static_cast<uint32_t>(got);
  m_read_valid = true;
  return true;
}

// Copies from the position on, piece by piece, while pieces can be had and the file lasts.
uint32_t FileCache::copyOut(uint8_t* out, uint32_t count, bool wait)
{
  uint32_t copied = 0;
  while (copied < count && file_pos < file_size) {
    if (!fillReadBuffer(wait)) break;
    const uint32_t offset = file_pos % FC_PIECE_SIZE;
    if (offset >= m_read_length) break;
    const uint32_t take = std::min({count - copied, m_read_length - offset, file_size - file_pos});
    std::memcpy(out + copied, m_read_buffer.data() + offset, take);
    copied += take;
    file_pos += take;
  }
  return copied;
}

uint32_t FileCache::read(void* buffer, uint32_t count)
{
  const uint32_t position = file_pos;
  if (position >= file_size) return 0;
  const uint32_t piece = position / FC_PIECE_SIZE;
  if (piece >= pieces_count) return 0;
  if (!isPiecePresent(piece) || (piece + 1 < pieces_count && !isPiecePresent(piece + 1))) {
    startWaitSound();
    return 0;
  }
  const uint32_t copied = copyOut(static_cast<uint8_t*>(buffer), count, false);
  if (copied > 0) stopWaitSound();
  return checkBreak() ? 0 : copied;
}

int FileCache::readWait(void* buffer, uint32_t count)
{
  if (file_pos >= file_size) return checkBreak() ? -1 : 0;
  const uint32_t piece = file_pos / FC_PIECE_SIZE;
  if (!waitPresent(piece, true, true)) return -1;
  if (piece + 1 < pieces_count && !waitPresent(piece + 1, true, false)) return -1;
  const uint32_t copied = copyOut(static_cast<uint8_t*>(buffer), count, true);
  if (checkBreak()) return -1;
  return static_cast<int>(copied);
}
