// The gauge's CSV trace.
#include "boardctl/MAX17055/battery_csv.h"

#include "boardctl/boardctl/board_paths.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"
#include "platform/wince/systime.h"
#include "platform/wince/threads.h"

#include <cstdio>

namespace {

// Appends trace lines to one file on the card, fed by cGaugeBus for register accesses and by
// LogBatteryStateCsv for battery states. The four public functions format their fields and hand
// them to appendLine, which adds the date and time. Nothing is kept between calls: the file is
// opened and closed for each line. The line shapes all have twelve semicolons after the time, so
// their columns stay aligned.
constexpr const char* kTracePath = "\\external card\\OTK\\battery.csv";

// The two header lines, Windows-1251.
constexpr const char* kHeader =
    "\xC4\xE0\xF2\xE0;\xE2\xF0\xE5\xEC\xFF;vfsoc;% \xE7\xE0\xF0\xFF\xE4\xE0;\xED\xE0\xEF\xF0.;"
    "\xE7\xE0\xE2\xEE\xE4\xF1\xEA. \xE5\xEC\xEA\xEE\xF1\xF2\xFC;\xEE\xF6\xE5\xED\xEE\xF7\xED\xE0\xFF \xB8\xEC\xEA;"
    "\xF2\xEE\xEA;\xF1\xF0. \xF2\xEE\xEA;\xF2\xE5\xEC\xEF.;\xF6\xE8\xEA\xEB\xEE\xE2;m_fstat;"
    "\xEF\xEE\xEB\xED. \xE7\xE0\xF0\xFF\xE6\xE5\xED;\xEF\xEE\xEB\xED. \xF0\xE0\xE7\xF0\xFF\xE6\xE5\xED;REG_EMPTY;\n"
    "\xC4\xE0\xF2\xE0;\xE2\xF0\xE5\xEC\xFF;systick;\xF3\xF1\xEF\xE5\xF5;\xEE\xEF\xE5\xF0\xE0\xF6\xE8\xFF;"
    "\xF0\xE5\xE3\xE8\xF1\xF2\xF0;\xE7\xE0\xEF\xE8\xF1\xE0\xED\xEE;\xEF\xF0\xEE\xF7\xE8\xF2\xE0\xED\xEE;;;;;;;\n";

// Appends the date, the time and the rest; the header goes first into an empty file. A file
// that cannot be opened (no OTK folder) is skipped.
void appendLine(const std::string& rest)
{
  // Append mode creates a missing file but not a missing folder, which is why an absent OTK folder
  // ends here.
  std::FILE* file = std::fopen(board_host_path(kTracePath).c_str(), "ab");
  if (file == nullptr) return;
  // The position of a freshly opened append stream is not certain to be the end, so it is moved
  // there before ftell tells whether the file is empty.
  std::fseek(file, 0, SEEK_END);
  if (std::ftell(file) == 0) std::fputs(kHeader, file);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::fprintf(file, "%2.2u.%2.2u.%4.4u;%2.2u:%2.2u:%2.2u;%s", now.wDay, now.wMonth, now.wYear, now.wHour,
               now.wMinute, now.wSecond, rest.c_str());
  std::fclose(file);
}

}  // namespace

void battery_csv_write(uint8_t reg, uint16_t value, bool success)
{
  appendLine(FormatStdString("%u;%d;write;0x%2.2x;0x%4.4x;;;;;;;;\n", GetTickCount(), success ? 1 : 0, reg, value));
}

void battery_csv_read(uint8_t reg, uint16_t value)
{
  const std::string text = FormatStdString("0x%4.4x", value);
  // The empty field is the column where a write puts its value; the value read goes one column
  // further right.
  appendLine(FormatStdString("%u;%d;read;0x%2.2x;;%s;;;;;;;\n", GetTickCount(), 1, reg, text.c_str()));
}

void battery_csv_bus_error(const char* operation, uint8_t reg, const char* caller, const char* message)
{
  // The success column stays empty, and the error text takes the place of the written value.
  appendLine(FormatStdString("%u;;%s;0x%2.2x;ERROR in %s %s TID 0x%8.8x;;;;;;;;\n", GetTickCount(), operation, reg,
                             caller, message, GetCurrentThreadId()));
}

void battery_csv_state(const std::string& fields)
{
  appendLine(fields);
}
