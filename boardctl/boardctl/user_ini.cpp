/*
 * Keeps the calibration words of the last read in atomics, so another thread can fetch them
 * without a lock.
 */
#include "boardctl/boardctl/user_ini.h"

#include "boardctl/boardctl/board_paths.h"

#include <array>
#include <atomic>
#include <fstream>

namespace {

constexpr const char* kUserIniPath = "\\internal card\\bin\\user_ini.bin";
constexpr size_t kWords = 3;

// Written by user_init, read by the power monitor's thread.
std::array<std::atomic<uint16_t>, kWords> g_words{};

}  // namespace

void user_ini_read()
{
  // Cleared first, so a missing or short file leaves zeros and not the old calibration.
  g_words[USER_INI_ADC_HIGH] = 0;
  g_words[USER_INI_ADC_LOW] = 0;
  std::ifstream file(board_host_path(kUserIniPath), std::ios::binary);
  unsigned char bytes[kWords * 2] = {};
  if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return;
  // Low byte first: FF 0A becomes 0x0AFF.
  for (size_t i = 0; i < kWords; ++i) g_words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

uint16_t user_ini_word(int index)
{
  if (index < 0 || index >= static_cast<int>(kWords)) return 0;
  return g_words[static_cast<size_t>(index)];
}
