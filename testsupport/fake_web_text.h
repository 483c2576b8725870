// What the fake web services write and read alike: JSON string literals, percent-decoded query
// and form values, a plain answer, and a file's bytes to serve.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

// `text` as a JSON string literal, quotes included.
inline std::string fakeJsonString(const std::string& text)
{
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

inline int fakeHexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with its %XX escapes decoded; a malformed escape stays as it is. "+" is a blank where
// the text comes from a form or a query (`plusIsBlank`), a plus elsewhere.
inline std::string fakePercentDecode(const std::string& text, bool plusIsBlank)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && fakeHexDigit(text[i + 1]) >= 0 && fakeHexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(fakeHexDigit(text[i + 1]) * 16 + fakeHexDigit(text[i + 2]));
      i += 2;
    } else if (plusIsBlank && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// The decoded value of the first `key` in a query text; empty when there is none.
inline std::string fakeQueryValue(const std::string& query, const std::string& key, bool plusIsBlank)
{
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) == key)
      return equals == std::string::npos ? std::string() : fakePercentDecode(pair.substr(equals + 1), plusIsBlank);
    start = end + 1;
  }
  return std::string();
}

inline cFakeHttpServer::Answer fakeAnswer(int status, std::string body, const std::string& contentType = "text/plain")
{
  cFakeHttpServer::Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.contentType = contentType;
  return answer;
}

// The bytes of a host file; empty when it cannot be read.
inline std::string fakeFileBytes(const std::string& hostPath)
{
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
