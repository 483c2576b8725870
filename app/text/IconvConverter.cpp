#include "app/text/IconvConverter.h"

#include "app/text/latin_base.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>
#include <vector>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr size_t kNamedBufferSize = 1024;
constexpr char kIgnoreSuffix[] = "//IGNORE";

std::string convertNamed(const std::string& text, const std::string& target, const std::string& source)
{
  std::string out;
  if (text.empty()) return out;
  IconvConverter converter(target + kIgnoreSuffix, source, true, kNamedBufferSize);
  converter.convert(text, out);
  return out;
}

}  // namespace

IconvConverter::IconvConverter(const std::string& target, const std::string& source, bool skipInvalid,
                               size_t bufferSize)
    : m_handle(nullptr), m_skipInvalid(skipInvalid), m_bufferSize(bufferSize)
{
  if (bufferSize == 0) throw std::runtime_error("buffer size must be greater than zero");
  iconv_t handle = iconv_open(target.c_str(), source.c_str());
  if (handle == kNoConverter) {
    if (errno == EINVAL) throw std::runtime_error("not supported from " + source + " to " + target);
    throw std::runtime_error("unknown error");
  }
  m_handle = handle;
}

IconvConverter::~IconvConverter()
{
  iconv_close(static_cast<iconv_t>(m_handle));
}

void IconvConverter::convert(std::string_view input, std::string& output)
{
  // Each call converts a text of its own: no shift state of a failed call is carried over.
  iconv(static_cast<iconv_t>(m_handle), nullptr, nullptr, nullptr, nullptr);
  std::vector<char> in(input.begin(), input.end());
  std::vector<char> buffer(m_bufferSize);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t result = iconv(static_cast<iconv_t>(m_handle), &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    output.append(buffer.data(), buffer.size() - outLeft);
    if (result != static_cast<size_t>(-1)) continue;
    if (error == E2BIG) {
      // One character may need more room than the whole buffer; give it that room.
      if (outLeft == buffer.size()) buffer.resize(buffer.size() * 2);
      continue;
    }
    if (!m_skipInvalid) {
      throw std::runtime_error(error == EINVAL || error == EILSEQ ? "invalid multibyte chars" : "unknown error");
    }
    // With "//IGNORE" the C library skips by itself and reports the fact only after the
    // input is used up; there is then nothing left to step over.
    if (inLeft > 0) {
      ++inPtr;
      --inLeft;
    }
  }
}

std::string iconv_utf8_to_cp1251(const std::string& text)
{
  // Titles and texts of feeds, catalogues and services in Latin scripts keep their words.
  return convertNamed(utf8_latin_to_base(text), "cp1251", "UTF-8");
}

std::string iconv_cp1251_to_utf8(const std::string& text)
{
  return convertNamed(text, "UTF-8", "cp1251");
}

std::string iconv_utf8_to_cp866(const std::string& text)
{
  return convertNamed(text, "cp866", "UTF-8");
}

std::string iconv_cp1251_to_cp866(const std::string& text)
{
  return convertNamed(text, "cp866", "cp1251");
}

std::string iconv_cp866_to_cp1251(const std::string& text)
{
  return convertNamed(text, "cp1251", "cp866");
}

std::string iconv_wide_to_utf8(const std::wstring& text)
{
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const wchar_t unit : text) {
    // One UTF-16 unit per element; anything wider is outside the program's plane.
    const unsigned long u = static_cast<unsigned long>(unit) > 0xFFFF ? 0x25A1 : static_cast<unsigned long>(unit);
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return convertNamed(bytes, "UTF-8", "UTF-16LE");
}
