#include "internet/webclient/web_trace_mask.h"

#include <strings.h>

namespace {

std::string trimmed(const std::string& text)
{
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

std::string length(size_t bytes)
{
  return "(" + std::to_string(bytes) + " bytes)";
}

// "a=1; b=22" as "a=(1 bytes); b=(2 bytes)"; attributes of a Set-Cookie are dropped, since
// only the first pair is the cookie.
std::string maskPairs(const std::string& value, bool firstOnly)
{
  std::string masked;
  size_t start = 0;
  while (start < value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    const std::string pair = trimmed(value.substr(start, end - start));
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      if (!masked.empty()) masked += "; ";
      masked += equals == std::string::npos ? length(pair.size())
                                            : webMaskedCookie(pair.substr(0, equals), pair.substr(equals + 1));
    }
    if (firstOnly) break;
    start = end + 1;
  }
  return masked;
}

}  // namespace

std::string webMaskedCookie(const std::string& name, const std::string& value)
{
  return name + "=" + length(value.size());
}

std::string webMaskHeaderLine(const std::string& line)
{
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return line;
  const std::string name = trimmed(line.substr(0, colon));
  const std::string value = trimmed(line.substr(colon + 1));
  std::string masked;
  if (strcasecmp(name.c_str(), "Cookie") == 0) {
    masked = maskPairs(value, false);
  } else if (strcasecmp(name.c_str(), "Set-Cookie") == 0) {
    masked = maskPairs(value, true);
  } else if (strcasecmp(name.c_str(), "Authorization") == 0 || strcasecmp(name.c_str(), "Proxy-Authorization") == 0) {
    masked = length(value.size());
  } else {
    return line;
  }
  return line.substr(0, colon) + ": " + masked;
}

namespace {

// libcurl: "Proxy auth using Basic with user 'NAME'", "Server auth using ..." and the like.
std::string maskAuthUser(const std::string& text)
{
  static const std::string kUser = "with user '";
  const size_t open = text.find(kUser);
  if (open == std::string::npos) return text;
  const size_t start = open + kUser.size();
  const size_t close = text.find('\'', start);
  const size_t end = close == std::string::npos ? text.size() : close;
  return text.substr(0, start) + length(end - start) + text.substr(end);
}

}  // namespace

std::string webMaskInfoText(const std::string& info)
{
  const std::string text = maskAuthUser(info);
  // libcurl: Added cookie NAME="VALUE" for domain ..., Replaced cookie ..., and the like.
  const size_t cookie = text.find("cookie ");
  if (cookie == std::string::npos) return text;
  const size_t open = text.find("=\"", cookie);
  if (open == std::string::npos) return text;
  const size_t close = text.find('"', open + 2);
  if (close == std::string::npos) return text.substr(0, open + 1) + length(text.size() - open - 2);
  return text.substr(0, open + 1) + length(close - open - 2) + text.substr(close + 1);
}

std::string webMaskSecret(const std::string& text, const std::string& secret)
{
  if (secret.empty()) return text;
  std::string masked;
  size_t start = 0;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, start)) {
    masked += text.substr(start, at - start) + "<secret " + length(secret.size()) + ">";
    start = at + secret.size();
  }
  return masked + text.substr(start);
}

std::string webMaskUrlLogins(const std::string& text)
{
  std::string masked;
  size_t start = 0;
  for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", start)) {
    const size_t authority = scheme + 3;
    size_t end = text.find_first_of("/?# \t\r\n'\"<>", authority);
    if (end == std::string::npos) end = text.size();
    const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    masked += text.substr(start, authority - start);
    if (at != std::string::npos && at >= authority && at < end) {
      masked += "<login " + length(at - authority) + ">";
      start = at;
    } else {
      start = authority;
    }
  }
  return masked + text.substr(start);
}
