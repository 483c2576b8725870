#include "app/text/text_file_reader.h"

#include "app/text/codepage_tables.h"
#include "app/text/utf8_coder.h"
#include "app/win32any/io_path.h"

#include <cstdio>
#include <memory>

namespace {

using FilePtr = std::unique_ptr<FILE, decltype(&std::fclose)>;

// Appends the rest of the file to `bytes`; false on a read error.
bool readRest(FILE* file, std::string& bytes)
{
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  return std::ferror(file) == 0;
}

void appendCp1251(std::wstring& out, std::string_view bytes)
{
  for (const char c : bytes) out += cp1251_byte_to_wide(static_cast<unsigned char>(c));
}

bool readCp1251(FILE* file, std::string bytes, std::wstring& out)
{
  const bool ok = readRest(file, bytes);
  appendCp1251(out, bytes);
  return ok;
}

bool readUtf16(FILE* file, bool bigEndian, std::wstring& out)
{
  std::string bytes;
  const bool ok = readRest(file, bytes);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return ok && bytes.size() % 2 == 0;
}

// Strict here: a byte that cannot begin a sequence, or a broken sequence, fails the file.
bool readUtf8(FILE* file, std::wstring& out)
{
  std::string bytes;
  if (!readRest(file, bytes)) return false;
  size_t pos = 0;
  for (;;) {
    const Utf8Step step = utf8_decode_step(bytes, pos);
    if (step.kind == eUtf8End) return true;
    if (step.kind != eUtf8Char) return false;
    out += step.unit;
    pos = step.next;
  }
}

}  // namespace

bool read_text_file_wide(std::wstring& out, std::string_view path)
{
  out.clear();
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return false;
  FilePtr file(std::fopen(hostPath.c_str(), "rb"), &std::fclose);
  if (!file) return false;

  const int first = std::fgetc(file.get());
  if (first == EOF) return std::ferror(file.get()) == 0;
  const int second = std::fgetc(file.get());
  if (second == EOF) {
    if (std::ferror(file.get()) != 0) return false;
    out += cp1251_byte_to_wide(static_cast<unsigned char>(first));
    return true;
  }

  if (first == 0xFF && second == 0xFE) return readUtf16(file.get(), false, out);
  if (first == 0xFE && second == 0xFF) return readUtf16(file.get(), true, out);

  std::string head{static_cast<char>(first), static_cast<char>(second)};
  if (first == 0xEF && second == 0xBB) {
    const int third = std::fgetc(file.get());
    if (third == EOF) {
      if (std::ferror(file.get()) != 0) return false;
      appendCp1251(out, head);
      return true;
    }
    if (third == 0xBF) return readUtf8(file.get(), out);
    head += static_cast<char>(third);
  }
  return readCp1251(file.get(), head, out);
}
