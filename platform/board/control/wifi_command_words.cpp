/*
 * Splits a command line into words, writes a word so that splitting gives it back, and reads
 * bounded integers. The splitter walks the bytes once with two flags, one for being inside quotes
 * and one for having begun a word. The quoting side must escape or enclose whatever the splitter
 * treats specially, so a change to one needs a look at the other.
 */
#include "platform/board/control/wifi_command_words.h"

#include <cerrno>
#include <cstdlib>

namespace {

int hexValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// On false, words keeps those finished before the fault; on true, error is left as it was.
bool sim_split_words(const std::string& text, std::vector<std::string>& words, std::string& error)
{
  words.clear();
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size()) {
        error = "backslash at the end";
        return false;
      }
      const char next = text[++i];
      if (next == 'x') {
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          error = "bad \\x escape";
          return false;
        }
        word += static_cast<char>(high * 16 + low);
        // The loop's own step passes the second digit, so i moves from the x by two only.
        i += 2;
      } else {
        word += next;
      }
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      // Makes "" count as a word although it adds no bytes.
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    error = "unclosed quote";
    return false;
  }
  if (inWord) words.push_back(word);
  return true;
}

std::string sim_quote_word(const std::string& word)
{
  bool plain = !word.empty();
  // Unsigned, so UTF-8 bytes such as 0xD0 do not compare below a blank.
  for (const unsigned char c : word)
    if (c <= ' ' || c == '"' || c == '\\' || c == 0x7F) plain = false;
  if (plain) return word;
  static const char kDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const unsigned char c : word) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < ' ' || c == 0x7F) {
      quoted += "\\x";
      quoted += kDigits[c >> 4];
      quoted += kDigits[c & 0x0F];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::optional<long long> sim_integer(const std::string& word, long long low, long long high)
{
  if (word.empty()) return std::nullopt;
  // strtoll reports overflow through errno but does not clear it.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(word.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}
