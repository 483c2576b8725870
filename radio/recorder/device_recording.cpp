// The test of the player's MP3 files for the device's own recordings.
#include "radio/recorder/recorder.h"

#include "app/win32any/file_io.h"
#include "radio/mp3rec/device_recording_header.h"

#include <algorithm>
#include <array>

// Only as many bytes as the reference header has are read and compared. A file that cannot be
// opened or read gives false, and so does a shorter one, through the count of bytes got; a failed
// close is reported without changing the answer.
bool IsDeviceRecording(const std::string& path)
{
  const HANDLE file = win_create_file_a(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::array<uint8_t, kDeviceRecordingHeader.size()> head{};
  DWORD got = 0;
  const bool read = win_read_file(file, head.data(), static_cast<DWORD>(head.size()), &got) != FALSE;
  if (!win_close_file(file)) io_report_win32_error(path.c_str(), eIoReportAll, nullptr, "CloseHandle", true);
  return read && got == head.size() && std::equal(head.begin(), head.end(), kDeviceRecordingHeader.begin());
}
