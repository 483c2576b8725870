#include "sapvox/voice/voice_ini.h"

#include "app/text/cu_convert.h"
#include "platform/devroot/devroot_nocase.h"
#include "sapvox/voice/sapvox_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <sys/stat.h>

namespace {

// Longer lines are no part of the format and are skipped whole.
constexpr size_t kLongestLine = 256;
// A database read into memory larger than this would take the device's memory; voices that
// big are named with a file mode instead.
constexpr off_t kLargestMemoryDatabase = 64 * 1024 * 1024;

enum class eIniLine { eOther, ePath, eDatabase };

struct sIniLine {
  eIniLine kind = eIniLine::eOther;
  std::string name;
  std::string value;  // the folder of a PATH line, the file of a database line
  std::string mode;   // the word between square brackets, if any
};

// One physical line without its line end; false at the end of the file. `tooLong` tells that
// the line exceeded the format's length (only its start is kept).
bool readLine(FILE* file, std::string& line, bool& tooLong)
{
  line.clear();
  tooLong = false;
  int c = fgetc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = fgetc(file)) {
    if (line.size() < kLongestLine + 1) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  tooLong = line.size() > kLongestLine;
  return true;
}

// Editors on other systems may begin the file with a UTF-8 signature.
void dropSignature(std::string& line, bool first)
{
  if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
}

bool isBlank(char c)
{
  return c == ' ' || c == '\t';
}

void skipBlanks(const std::string& line, size_t& at)
{
  while (at < line.size() && isBlank(line[at])) ++at;
}

std::string word(const std::string& line, size_t& at)
{
  const size_t start = at;
  while (at < line.size() && !isBlank(line[at])) ++at;
  return line.substr(start, at - start);
}

// The text between a double quote at `at` and the next one; false when either is missing.
bool quoted(const std::string& line, size_t& at, std::string& value)
{
  if (at >= line.size() || line[at] != '"') return false;
  const size_t close = line.find('"', at + 1);
  if (close == std::string::npos) return false;
  value = line.substr(at + 1, close - at - 1);
  at = close + 1;
  return true;
}

// Key lines ("key = "value"") carry nothing the voice needs, so they classify as eOther.
sIniLine classify(const std::string& line)
{
  sIniLine parsed;
  size_t at = 0;
  skipBlanks(line, at);
  std::string first = word(line, at);
  if (first.empty() || first.find('=') != std::string::npos) return parsed;
  skipBlanks(line, at);
  if (first == "PATH") {
    std::string separator = word(line, at);
    skipBlanks(line, at);
    if (separator.empty() || !quoted(line, at, parsed.value)) return parsed;
    if (!parsed.value.empty() && parsed.value[0] == ' ') parsed.value.erase(0, 1);
    parsed.kind = eIniLine::ePath;
    return parsed;
  }
  if (!quoted(line, at, parsed.value) || parsed.value.empty()) return parsed;
  parsed.kind = eIniLine::eDatabase;
  parsed.name = first;
  skipBlanks(line, at);
  if (at < line.size() && line[at] == '[') {
    ++at;
    skipBlanks(line, at);
    const size_t start = at;
    while (at < line.size() && !isBlank(line[at]) && line[at] != ']') ++at;
    parsed.mode = line.substr(start, at - start);
  }
  return parsed;
}

bool isFileMode(uint16_t mode)
{
  return mode == BABILE_LOAD_FILE || mode == BABILE_LOAD_FILEMAP || mode == BABILE_LOAD_FILEMAP_PROTECTED;
}

bool isProtectedMode(uint16_t mode)
{
  return mode == BABILE_LOAD_RAM_PROTECTED || mode == BABILE_LOAD_FILEMAP_PROTECTED;
}

std::string hostPathOf(const std::string& devicePath)
{
  return devroot_host_path_nocase(cu_cp1251_to_utf8(devicePath));
}

// The size of the regular file at the device path; -1 for anything else (a folder, a device,
// a missing file).
off_t regularFileSize(const std::string& devicePath)
{
  struct stat status{};
  if (stat(hostPathOf(devicePath).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size;
}

// The whole file with a NUL after it; null when it is no regular file, is empty, larger than a
// memory database may be, or unreadable.
char* readWholeFile(const std::string& devicePath)
{
  const off_t size = regularFileSize(devicePath);
  if (size <= 0 || size > kLargestMemoryDatabase) return nullptr;
  FILE* file = fopen(hostPathOf(devicePath).c_str(), "rb");
  if (!file) return nullptr;
  auto* data = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  // A file that changed size since it was measured is read no further than measured.
  if (data && fread(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size)) {
    data[size] = '\0';
  } else {
    free(data);
    data = nullptr;
  }
  fclose(file);
  return data;
}

uint32_t fileSize(const std::string& devicePath)
{
  const off_t size = regularFileSize(devicePath);
  return size > 0 && size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
}

bool holdsNul(const std::string& text)
{
  return text.find('\0') != std::string::npos;
}

BABILE_DbDescriptor* createDbDescriptor(const std::string& path, uint16_t mode)
{
  // A path cut short at a NUL byte would name another file than the line does.
  if (holdsNul(path)) {
    printf("%s\n", path.c_str());
    return nullptr;
  }
  auto* descriptor = static_cast<BABILE_DbDescriptor*>(calloc(1, sizeof(BABILE_DbDescriptor)));
  if (!descriptor) {
    printf("Not Enough Memory!\n");
    return nullptr;
  }
  descriptor->mode = mode;
  if (isFileMode(mode)) {
    descriptor->database = strdup(path.c_str());
  } else {
    descriptor->database = readWholeFile(path);
  }
  if (!descriptor->database) {
    printf("%s\n", path.c_str());
    free(descriptor);
    return nullptr;
  }
  if (isProtectedMode(mode)) descriptor->size = fileSize(path);
  return descriptor;
}

// The prefix's final separator becomes a slash; without one the two are joined as they stand.
std::string addDbEntry(std::string prefix, const std::string& file)
{
  if (!prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/')) prefix.back() = '/';
  return prefix + file;
}

uint16_t entryMode(const std::string& name, const std::string& modeWord, uint16_t defaultMode)
{
  if (name == "BNF" || name == "IVX" || name == "PHM") return BABILE_LOAD_RAM;
  return voiceIniMode(modeWord, defaultMode);
}

}  // namespace

void voiceLog(const char* format, ...)
{
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  fputs(text, stdout);
  fflush(stdout);
  fprintf(stderr, "SAPVOX: %s\r\n", text);
}

uint16_t voiceIniMode(const std::string& word, uint16_t defaultMode)
{
  if (word == "RAM") return BABILE_LOAD_RAM;
  if (word == "RAM_PROTECTED") return BABILE_LOAD_RAM_PROTECTED;
  if (word == "FILE") return BABILE_LOAD_FILE;
  if (word == "FILEMAP") return BABILE_LOAD_FILEMAP;
  if (word == "FILEMAP_PROTECTED") return BABILE_LOAD_FILEMAP_PROTECTED;
  return defaultMode;
}

void freeDbEntries(BABILE_DbEntry* entries)
{
  if (!entries) return;
  for (BABILE_DbEntry* entry = entries; entry->name[0] || entry->descriptor; ++entry) {
    if (entry->descriptor) free(const_cast<void*>(entry->descriptor->database));
    free(entry->descriptor);
  }
  free(entries);
}

BABILE_DbEntry* LoadVoiceIni(FILE* file, const std::string& defaultPrefix, uint16_t defaultMode, int& error)
{
  error = kVoiceIniNoFile;
  if (!file) return nullptr;
  size_t count = 0;
  std::string line;
  bool tooLong = false;
  for (bool first = true; readLine(file, line, tooLong); first = false) {
    dropSignature(line, first);
    if (!tooLong && classify(line).kind == eIniLine::eDatabase) ++count;
  }
  if (count == 0) {
    error = kVoiceIniNothing;
    return nullptr;
  }
  auto* entries = static_cast<BABILE_DbEntry*>(calloc(count + 1, sizeof(BABILE_DbEntry)));
  if (!entries) {
    error = kVoiceIniNoMemory;
    return nullptr;
  }
  rewind(file);
  std::string prefix = defaultPrefix;
  size_t made = 0;
  int lineNumber = 0;
  while (made < count && readLine(file, line, tooLong)) {
    ++lineNumber;
    dropSignature(line, lineNumber == 1);
    if (tooLong) continue;
    const sIniLine parsed = classify(line);
    if (parsed.kind == eIniLine::ePath) {
      prefix = parsed.value;
    } else if (parsed.kind == eIniLine::eDatabase) {
      BABILE_DbEntry& entry = entries[made];
      // The synthesiser reads the name up to its first NUL byte: such a name would stand for
      // another one ("BNF") without the mode that name is given.
      entry.descriptor = holdsNul(parsed.name) ? nullptr
                                               : createDbDescriptor(addDbEntry(prefix, parsed.value),
                                                                    entryMode(parsed.name, parsed.mode, defaultMode));
      if (!entry.descriptor) {
        freeDbEntries(entries);
        error = kVoiceIniLineError - lineNumber;
        return nullptr;
      }
      // The first four characters, NUL-padded and not terminated when four.
      memcpy(entry.name, parsed.name.data(), std::min(parsed.name.size(), sizeof entry.name));
      ++made;
    }
  }
  error = 0;
  return entries;
}

BABILE_DbEntry* loadVoiceIniFile(const wchar_t* path)
{
  if (!path || path[0] == L' ') {
    voiceLog("SELECT A LANGUAGE DATABASE");
    return nullptr;
  }
  const std::string printable = cu_unicode_to_utf8(path);
  FILE* file = fopen(devroot_host_path_nocase(printable).c_str(), "rb");
  if (!file) {
    voiceLog("INIT FILE %s NOT FOUND", printable.c_str());
    return nullptr;
  }
  // Device paths on this host may use either separator.
  std::string prefix = sapvoxToCp1251(path, wcslen(path));
  const size_t folderEnd = prefix.find_last_of("\\/");
  prefix.resize(folderEnd == std::string::npos ? 0 : folderEnd + 1);
  int error = 0;
  BABILE_DbEntry* entries = LoadVoiceIni(file, prefix, BABILE_LOAD_RAM, error);
  fclose(file);
  if (error == kVoiceIniNoFile || error == kVoiceIniNothing) {
    voiceLog("INIT FILE %s NOT FOUND", printable.c_str());
  } else if (error < kVoiceIniLineError) {
    voiceLog("INIT FILE ERROR line %d", kVoiceIniLineError - error);
  } else if (error < 0) {
    voiceLog("INIT FILE ERROR");
  }
  return entries;
}
