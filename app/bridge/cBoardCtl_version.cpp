// The serial and checklist numbers read from boardctl's version text, and the start-up report.
#include "app/bridge/cBoardCtl.h"

#include "app/log/sdlog.h"

#include <cstdio>
#include <cstring>

// The serial is what follows the third dot: "320.5.77.1234567890123" gives "1234567890123". A text
// with fewer dots, or a rest of another length, returns -1 and leaves out untouched.
int cBoardCtl::GetFullSerialNumber(char* out)
{
  char text[64];
  if (!getInstance(true).userGetver(text, sizeof text)) {
    sdlog_message("%s: userGetver() returned false", "cBoardCtl::GetFullSerialNumber");
    return -1;
  }
  // Ends the text even if the library filled the whole buffer.
  text[sizeof text - 1] = '\0';
  sdlog_message("%s: userGetver() returned %s", "cBoardCtl::GetFullSerialNumber", text);
  const char* dot = text;
  for (int i = 0; i < 3 && dot; ++i) dot = std::strchr(dot + 1, '.');
  if (!dot) {
    sdlog_error("%s: userGetver() returned incorrect string", "cBoardCtl::GetFullSerialNumber");
    return -1;
  }
  const char* serial = dot + 1;
  const int length = int(std::strlen(serial));
  if (length != 13) {
    sdlog_error("%s: userGetver() returned incorrect length (=%d) of string '%s'", "cBoardCtl::GetFullSerialNumber",
                length, serial);
    return -1;
  }
  // Copies 13 characters and the terminator. This comes before the unset check, so out is filled
  // for result 0 too.
  std::memcpy(out, serial, 14);
  if (std::strcmp(serial, "9999999999999") == 0) {
    sdlog_error("GetFullSerialNumber: 9999999999999");
    return 0;
  }
  sdlog_message("GetFullSerialNumber succeeded, full_sn=%s", out);
  return 1;
}

int cBoardCtl::GetShortSerialNumber(std::string& out)
{
  char full[14];
  const int result = GetFullSerialNumber(full);
  if (result > 0) {
    // Offset 7 is the eighth character: "1234567890123" gives "89012". For 0 or -1 out keeps its
    // old value.
    const std::string shortSerial(full + 7, 5);
    sdlog_message("GetShortSerialNumber succeeded, short_sn=%s", shortSerial.c_str());
    out = shortSerial;
  }
  return result;
}

unsigned cBoardCtl::GetCabNumericVer()
{
  char text[64];
  if (!getInstance(true).userGetver(text, sizeof text)) return 0;
  text[sizeof text - 1] = '\0';
  unsigned kind = 0;
  unsigned version = 0;
  unsigned checklist = 0;
  // All three numbers must be read: "320.5.77" gives 77, while "320.5" is logged as incorrect and
  // gives 0.
  if (std::sscanf(text, "%u.%u.%u", &kind, &version, &checklist) == 3) return checklist;
  sdlog_error("%s: userGetver() returned incorrect string '%s'", "cBoardCtl::GetCabNumericVer", text);
  return 0;
}

// A failed query is logged and the report goes on, so the application version is written in any
// case.
void report_sys_ver()
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  uint16_t board = 0;
  uint16_t firmware = 0;
  if (cBoardCtl::getCachedHardware(&board, &firmware)) {
    sdlog_always("userGetHardware: shBoard = %d, shSTM = %d", int(board), int(firmware));
  } else {
    sdlog_always("report_sys_ver: getCachedHardware returned error");
  }
  char text[100];
  if (bridge.userGetver(text, sizeof text)) {
    text[sizeof text - 1] = '\0';
    sdlog_always("report_sys_ver: userGetver returned %s", text);
  } else {
    sdlog_always("report_sys_ver: userGetver returned error");
  }
  sdlog_always("Internal app version: %s", "301.1.4901");
}
