// The SD card's identification answer.
#include "platform/board/storage/cSdCardModel.h"

#include "platform/storemgr/sd_identity.h"

#include <cstring>
#include <vector>

DWORD cSdCardModel::open(DWORD, DWORD)
{
  // The fault switch supplies the result: ERROR_SUCCESS lets the open through, another code
  // refuses it.
  return m_openFaults.take();
}

DWORD cSdCardModel::ioControl(DWORD code, void*, DWORD, void* out, DWORD outSize, DWORD& returned)
{
  returned = 0;
  if (code != IOCTL_DISK_GET_STORAGEID) return ERROR_NOT_SUPPORTED;
  // Taken only after the code check, so an unsupported control leaves the switch untouched.
  if (const DWORD fault = m_controlFaults.take(); fault != ERROR_SUCCESS) return fault;

  const DWORD header = sizeof(STORAGE_IDENTIFICATION);
  const DWORD idOffset = header;
  // Both strings follow the header with their terminating zeros: "MID" and "SERIAL" put the serial
  // 4 bytes after the ID and make the size header + 4 + 7.
  const DWORD serialOffset = idOffset + static_cast<DWORD>(m_identity.manufacturerId.size()) + 1;
  const DWORD size = serialOffset + static_cast<DWORD>(m_identity.serialNumber.size()) + 1;
  if (out == nullptr || outSize < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  if (outSize < size) {
    std::memcpy(out, &size, sizeof size);
    returned = sizeof size;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::vector<char> answer(size, 0);
  STORAGE_IDENTIFICATION head{size, m_identity.flags, idOffset, serialOffset};
  // Only the offsets in the header change; the strings are still copied to their real places, so
  // the copies stay inside the answer.
  if (m_identity.offsetsOutside) {
    head.dwManufactureIDOffset = size + 16;
    head.dwSerialNumOffset = size + 64;
  }
  std::memcpy(answer.data(), &head, header);
  std::memcpy(answer.data() + idOffset, m_identity.manufacturerId.c_str(), m_identity.manufacturerId.size() + 1);
  std::memcpy(answer.data() + serialOffset, m_identity.serialNumber.c_str(), m_identity.serialNumber.size() + 1);
  std::memcpy(out, answer.data(), size);
  returned = size;
  return ERROR_SUCCESS;
}
