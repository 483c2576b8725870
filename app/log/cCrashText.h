// Text built without the heap, for the crash report: a fatal-signal handler may not
// allocate. cCrashText is a line of wide text, cCrashChars 8-bit text; longer texts are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cCrashText {
public:
  static constexpr size_t kCapacity = 2048;

  // Appends Windows-1251 text (ASCII included).
  cCrashText& cp1251(const char* text);
  // Appends UTF-8 text (host file names); broken sequences become U+FFFD.
  cCrashText& utf8(const char* text);
  // Appends wide text up to its terminator.
  cCrashText& wide(const wchar_t* text);
  // Appends `count` units of wide text.
  cCrashText& wide(const wchar_t* text, size_t count);
  // Appends the value in hexadecimal with at least `digits` digits.
  cCrashText& hex(uint64_t value, unsigned digits, bool upper);
  // Appends the value in decimal with at least `digits` digits.
  cCrashText& dec(uint64_t value, unsigned digits = 1);
  // Appends a signed value in decimal.
  cCrashText& signedDec(int64_t value);

  // The units so far (not terminated).
  const wchar_t* data() const { return m_text; }
  // How many units there are.
  size_t size() const { return m_size; }
  // Empties the line for the next one.
  void clear() { m_size = 0; }

  // A copy for tests and ordinary code; allocates.
  std::wstring str() const { return std::wstring(m_text, m_size); }

private:
  void put(wchar_t unit);

  wchar_t m_text[kCapacity];
  size_t m_size = 0;
};

// 8-bit text in a fixed buffer, always terminated.
class cCrashChars {
public:
  static constexpr size_t kCapacity = 1024;

  // Appends text as it is.
  cCrashChars& text(const char* text);
  // Appends the value in decimal with at least `digits` digits.
  cCrashChars& dec(uint64_t value, unsigned digits = 1);
  // Appends the value in lower-case hexadecimal with at least `digits` digits.
  cCrashChars& hex(uint64_t value, unsigned digits);

  // The terminated text.
  const char* c_str() const { return m_text; }
  // How many bytes there are.
  size_t size() const { return m_size; }
  // Empties the text.
  void clear();

private:
  char m_text[kCapacity] = {};
  size_t m_size = 0;
};
