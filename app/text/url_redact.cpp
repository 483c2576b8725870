#include "app/text/url_redact.h"

#include "app/text/hex_digit.h"

#include <array>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 13> kSecretNames = {
    "token", "key",    "api_key", "apikey",    "access_token", "password", "pass",
    "pwd",   "secret", "sig",     "signature", "auth",         "session",
};

// The parameter name percent-decoded and in lower case, so "API%5FKey" is found as "api_key".
std::string normalName(std::string_view name)
{
  std::string result;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '%' && i + 2 < name.size() && hex_digit_value(name[i + 1]) >= 0 && hex_digit_value(name[i + 2]) >= 0) {
      c = static_cast<char>(hex_digit_value(name[i + 1]) * 16 + hex_digit_value(name[i + 2]));
      i += 2;
    }
    result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return result;
}

bool isSecretName(std::string_view name)
{
  const std::string normal = normalName(name);
  for (std::string_view secret : kSecretNames) {
    if (normal == secret) return true;
  }
  return false;
}

// "name=value" pairs separated by '&' or ';', the value of a secret name masked.
std::string redactParameters(std::string_view parameters)
{
  std::string result;
  size_t start = 0;
  while (start <= parameters.size()) {
    size_t end = parameters.find_first_of("&;", start);
    if (end == std::string_view::npos) end = parameters.size();
    const std::string_view pair = parameters.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && isSecretName(pair.substr(0, equals))) {
      result.append(pair.substr(0, equals + 1));
      result += "***";
    } else {
      result.append(pair);
    }
    if (end == parameters.size()) break;
    result += parameters[end];
    start = end + 1;
  }
  return result;
}

// Where the authority begins: after "://" (whatever precedes it, so a mistyped scheme still has its
// login hidden), else at the start.
size_t authorityStart(std::string_view url)
{
  const size_t marker = url.find("://");
  if (marker == std::string_view::npos || url.substr(0, marker).find_first_of("/?#") != std::string_view::npos)
    return 0;
  return marker + 3;
}

}  // namespace

std::string redact_url(std::string_view url)
{
  const size_t authority = authorityStart(url);
  size_t authorityEnd = url.find_first_of("/?#", authority);
  if (authorityEnd == std::string_view::npos) authorityEnd = url.size();

  std::string result(url.substr(0, authority));
  // The last '@' ends the user information: a password may hold an unescaped '@'.
  const size_t at = url.substr(authority, authorityEnd - authority).rfind('@');
  if (at != std::string_view::npos) {
    result += "***";
    result.append(url.substr(authority + at, authorityEnd - authority - at));
  } else {
    result.append(url.substr(authority, authorityEnd - authority));
  }

  const std::string_view rest = url.substr(authorityEnd);
  const size_t hash = rest.find('#');
  const std::string_view beforeFragment = rest.substr(0, hash);
  const size_t question = beforeFragment.find('?');
  result.append(beforeFragment.substr(0, question));
  if (question != std::string_view::npos) {
    result += '?';
    result += redactParameters(beforeFragment.substr(question + 1));
  }
  // A fragment may carry a token too ("#access_token=...").
  if (hash != std::string_view::npos) {
    result += '#';
    result += redactParameters(rest.substr(hash + 1));
  }
  return result;
}
