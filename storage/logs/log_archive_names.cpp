/*
 * Sorts log files into kinds by their names and ranks zipped logs by age. Both the text log test
 * and the ranking rest on log_name_number, which wants "LOG" in capitals, while extensions match
 * in any case.
 */
#include "storage/logs/log_archive_names.h"

#include "storage/win32any/path_utils.h"

#include <limits>
#include <strings.h>

namespace {

bool extensionIs(const std::string& path, const char* extension)
{
  return ::strcasecmp(path_extension(path).c_str(), extension) == 0;
}

}  // namespace

std::optional<uint64_t> log_name_number(const std::string& path)
{
  const std::string name = path_file_name(path);
  if (name.compare(0, 3, "LOG") != 0 || name.size() < 4 || name[3] < '0' || name[3] > '9') {
    return std::nullopt;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t number = 0;
  for (size_t i = 3; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(name[i] - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap. Once the maximum is
    // reached, further digits leave it there.
    number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
  }
  return number;
}

bool is_text_log_name(const std::string& path)
{
  return extensionIs(path, "TXT") && log_name_number(path).has_value();
}

bool is_zipped_log_name(const std::string& path)
{
  return extensionIs(path, "ZIP");
}

bool zippedLogNewerFirst(const std::string& a, const std::string& b)
{
  const std::optional<uint64_t> numberA = log_name_number(a);
  const std::optional<uint64_t> numberB = log_name_number(b);
  // Compared by value, so LOG10 ranks as newer than LOG9 although its text sorts lower.
  if (numberA && numberB) return *numberA > *numberB;
  if (numberA || numberB) return numberA.has_value();
  return a > b;
}
