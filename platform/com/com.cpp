#include "platform/com/com.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

bool randomBytes(uint8_t* buffer, size_t size)
{
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(buffer + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

HRESULT CoCreateGuid(GUID* guid)
{
  if (guid == nullptr) return E_POINTER;
  uint8_t bytes[16];
  if (!randomBytes(bytes, sizeof bytes)) return E_FAIL;
  // Version 4 and the standard variant, as the system's own identifiers carry them.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::memcpy(&guid->Data1, bytes, 4);
  std::memcpy(&guid->Data2, bytes + 4, 2);
  std::memcpy(&guid->Data3, bytes + 6, 2);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return S_OK;
}
