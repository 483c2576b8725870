/*
 * Adapts log callbacks with their own flags or priorities to the program's log levels.
 * sdlog_curl_callback first sends its text through sdlog_redact_secrets, which splits it into
 * lines and has redactLine mask the values it recognises. sdlog_callback instead maps a priority
 * to a level and converts the text to Windows-1251 when a code page is given.
 */
#include "app/log/sdlog_sinks.h"

#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"

#include <algorithm>
#include <cctype>

namespace {

// Header names whose values are secrets; "cookie:" also finds "Set-Cookie:" and
// "authorization:" "Proxy-Authorization:". HTTP/2 traces write them as "[cookie: ...]".
constexpr const char* kSecretHeaders[] = {"cookie:", "authorization:"};

// libcurl's cookie engine reports each stored cookie with its value.
constexpr const char* kCookieNotes[] = {"added cookie ", "replaced cookie "};

// libcurl names the user it authenticates as: "Proxy auth using Basic with user 'NAME'".
constexpr const char kAuthUser[] = "with user '";

std::string lowerCase(std::string text)
{
  // tolower needs a non-negative value, hence unsigned char. The length is unchanged, so positions
  // found in the result also hold in the original.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One line without its line end, secret value replaced.
std::string redactLine(const std::string& line)
{
  const std::string lower = lowerCase(line);
  size_t cut = std::string::npos;
  for (const char* header : kSecretHeaders) {
    const size_t at = lower.find(header);
    // The earliest header wins, as everything after it is dropped: "Set-Cookie: id=5" becomes
    // "Set-Cookie: ***".
    if (at != std::string::npos) cut = std::min(cut, at + std::char_traits<char>::length(header));
  }
  if (cut != std::string::npos) {
    // Restores the bracket that the cut removes: "[cookie: a=1]" becomes "[cookie: ***]".
    const bool bracketed = !line.empty() && line.back() == ']' && line.rfind('[', cut) != std::string::npos;
    return line.substr(0, cut) + " ***" + (bracketed ? "]" : "");
  }
  if (const size_t user = line.find(kAuthUser); user != std::string::npos) {
    const size_t name = user + std::char_traits<char>::length(kAuthUser);
    const size_t close = line.find('\'', name);
    // Without a closing quote the rest of the line is dropped.
    return line.substr(0, name) + "***" + (close == std::string::npos ? "" : line.substr(close));
  }
  // Skips the "* " that may precede a note; a note counts only at the start of the text.
  const size_t start = lower.find_first_not_of("* ");
  for (const char* note : kCookieNotes) {
    if (start != std::string::npos && lower.compare(start, std::char_traits<char>::length(note), note) == 0) {
      return line.substr(0, start + std::char_traits<char>::length(note)) + "***";
    }
  }
  return line;
}

}  // namespace

std::string sdlog_redact_secrets(const std::string& text)
{
  std::string result;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end;
    size_t content = end;
    if (content > begin && text[content - 1] == '\r') --content;
    result += redactLine(text.substr(begin, content - begin));
    // Copies the original line end: two characters for "\r\n", one for "\n", none for a last line
    // without either.
    result.append(text, content, end - content + (end < text.size() ? 1 : 0));
    begin = end + 1;
  }
  return result;
}

void sdlog_curl_callback(int flag, const char* text)
{
  // Only the low byte of `flag` selects the error level, so 0x100 logs as a message. The "%s"
  // keeps percent signs in the text from being read as formats.
  sdlog_error_if(flag & 0xFF, "%s", sdlog_redact_secrets(text != nullptr ? text : "").c_str());
}

void sdlog_callback(int priority, unsigned codePage, const char* text)
{
  // Priorities not matched below, such as 4 to 6 and negative ones, stay messages.
  int level = eLevelMessage;
  if (priority >= 0 && priority <= 2) level = eLevelError;
  if (priority == 3) level = eLevelWarning;
  if (priority == 7) level = eLevelDebug;
  // Leaves before the conversion when the line would be dropped anyway.
  if (level > sdlog_get_level()) return;
  const char* shown = text != nullptr ? text : "";
  const std::string converted =
      codePage != 0 ? cu_unicode_to_cp1251(cu_codepage_to_unicode(codePage, shown)) : std::string(shown);
  switch (level) {
    case eLevelError: sdlog_error("%s", converted.c_str()); break;
    case eLevelWarning: sdlog_warning("%s", converted.c_str()); break;
    case eLevelDebug: sdlog_debug("%s", converted.c_str()); break;
    default: sdlog_message("%s", converted.c_str()); break;
  }
}
