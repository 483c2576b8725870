// The version and hardware queries.
#include "boardctl/boardctl/board_paths.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "platform/wince/lasterror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Both paths go through board_host_path before they are opened.
constexpr const char* kVerBinPath = "\\windows\\ver.bin";
constexpr const char* kChecklistPath = "\\Internal card\\bin\\checklist.txt";

// The second little-endian 16-bit word of ver.bin; 0 when it cannot be read whole.
int buildNumber()
{
  std::ifstream file(board_host_path(kVerBinPath), std::ios::binary);
  if (!file) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_CORE, "Cannot open file \\windows\\ver.bin, err %u",
         win32_error_from_errno(errno));
    return 0;
  }
  unsigned char bytes[4] = {};
  if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return 0;
  // The shift binds tighter than the OR, so bytes 01 00 D2 04 give 0xD2 | 0x04 << 8 = 0x04D2 =
  // 1234. The first two bytes are read but not used.
  return bytes[2] | bytes[3] << 8;
}

// The first four bytes of checklist.txt; "0000" when it is missing or shorter.
void checklist(char (&out)[5])
{
  // Copies five bytes, the terminator included. The later copy replaces just the four characters,
  // so the text stays terminated.
  std::memcpy(out, "0000", sizeof out);
  std::ifstream file(board_host_path(kChecklistPath), std::ios::binary);
  // A separate buffer keeps a short read from overwriting part of the "0000" default.
  char bytes[4] = {};
  if (file.read(bytes, sizeof bytes)) std::memcpy(out, bytes, sizeof bytes);
}

}  // namespace

// Joins kind, build number, checklist and id with dots, for example "320.1234.0000." and the id
// when checklist.txt is missing. A refused call returns 0 and leaves the buffer untouched.
extern "C" int user_getver(char* buffer, int size)
{
  if (!g_bInitialized || buffer == nullptr || size <= 0) return 0;
  char check[5];
  checklist(check);
  char id[STM32_ID_LENGTH + 1] = {};
  // An id that cannot be read becomes a run of '0' characters, so the text keeps its four parts.
  if (stm32ReadId(id) == nullptr) std::memset(id, '0', STM32_ID_LENGTH);
  id[STM32_ID_LENGTH] = '\0';
  // A text longer than the buffer is cut and still terminated, and the call answers 1 all the
  // same.
  std::snprintf(buffer, static_cast<size_t>(size), "%.3d.%.4d.%s.%s", stm32HardwareKind(), buildNumber(), check, id);
  BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_CORE, "%s: return %s", __func__, buffer);
  return 1;
}

// Works without the bring-up check of user_getver. Either pointer may be null when the caller
// wants just one value.
extern "C" void user_getHardware(short* kind, short* firmware)
{
  const int hardwareKind = stm32HardwareKind();
  const uint16_t version = stm32FirmwareVersion();
  if (kind != nullptr) *kind = static_cast<short>(hardwareKind);
  if (firmware != nullptr) *firmware = static_cast<short>(version);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s: return %.3d.%.3d", __func__, hardwareKind, static_cast<int>(version));
}
