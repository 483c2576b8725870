/*
 * Finds the next free number for a name pattern by listing a folder and reading a number from each
 * name that counts. One past the highest number found is then formatted into the caller's buffer
 * behind the folder path. Gaps are not reused: with 1 and 7 present the result is 8.
 */
#include "app/win32any/numbered_names.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/io_errors.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps what follows the last slash or, when there is no slash, the last colon; a name with
// neither is used whole.
const char* nameAfterSeparator(const char* name)
{
  const char* slash = std::strrchr(name, '/');
  if (slash != nullptr) return slash + 1;
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

// Counts either files or folders, never both. The "." and ".." entries are folders too and are
// left out.
bool counted(const FileStatInfo& info, bool countFolders)
{
  const bool folder = (info.mode & IO_MODE_FOLDER) != 0;
  if (!countFolders) return !folder;
  return folder && std::strcmp(info.name, ".") != 0 && std::strcmp(info.name, "..") != 0;
}

// The next number after the highest one read from the listed names; false when the folder
// could not be listed or closed.
bool nextNumber(const char* folder, const char* scanfTemplate, bool countFolders,
                unsigned& number)
{
  number = 0;
  FindHandle* listing = nullptr;
  const int opened = find_first_a(&listing, folder, eIoReportSilent, false);
  if (opened < 0) return false;
  // Zero is the soft result, with nothing to list, so numbering starts at 1; a negative one is a
  // real failure.
  if (opened == 0) {
    number = 1;
    return true;
  }
  FileStatInfo info {};
  while (find_next_a(listing, &info, eIoReportSilent) == 1) {
    if (!counted(info, countFolders)) continue;
    unsigned found = 0;
    // A result of 1 means only that the number was read: with "%u.mp3", "7.txt" counts as well.
    // The comparison includes equality so that a found 0 moves the result to 1.
    if (std::sscanf(nameAfterSeparator(info.name), scanfTemplate, &found) == 1 &&
        number <= found) {
      number = found + 1;
    }
  }
  if (!find_close(listing)) return false;
  if (number == 0) number = 1;
  return true;
}

}  // namespace

bool seek_next_filename(const char* folder, const char* scanfTemplate,
                        const char* sprintfTemplate, bool countFolders, char* buffer, size_t size,
                        unsigned* number)
{
  unsigned next = 0;
  if (!nextNumber(folder, scanfTemplate, countFolders, next)) return false;
  const int folderLength = size > 0 ? std::snprintf(buffer, size, "%s/", folder) : -1;
  const bool folderFits = folderLength >= 0 && static_cast<size_t>(folderLength) < size;
  const int nameLength =
      folderFits ? std::snprintf(buffer + folderLength, size - folderLength, sprintfTemplate, next)
                 : -1;
  // snprintf returns the length needed without the terminator, so a total equal to size is already
  // too long. "/R/" and "A7.mp3" need 9 characters and fit a size of 10, not 9.
  if (nameLength < 0 || static_cast<size_t>(folderLength + nameLength) >= size) {
    sdlog_message("seek_next_filename(directory=%s, scanf_template=%s sprintf_template=%s) "
                  "ERROR: insufficient buffer",
                  folder, scanfTemplate, sprintfTemplate);
    return false;
  }
  sdlog_message("seek_next_filename(directory=%s, scanf_template=%s sprintf_template=%s) "
                "result: %s",
                folder, scanfTemplate, sprintfTemplate, buffer);
  if (number != nullptr) *number = next;
  return true;
}
