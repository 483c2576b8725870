// What the web client's trace lines show of secrets: a cookie by its name and the length of
// its value, an Authorization value and a token by their length only.
#pragma once

#include <string>

// A header line ("Name: value", line end allowed) with the value of Cookie, Set-Cookie,
// Authorization and Proxy-Authorization replaced; other lines unchanged.
std::string webMaskHeaderLine(const std::string& line);

// libcurl's information text with the value of a cookie it reports storing, and the user name
// it reports authenticating with, replaced by their lengths.
std::string webMaskInfoText(const std::string& text);

// "name=(N bytes)".
std::string webMaskedCookie(const std::string& name, const std::string& value);

// The text with every occurrence of `secret` (when not empty) replaced by its length.
std::string webMaskSecret(const std::string& text, const std::string& secret);

// The text with the user information of every URL in it ("https://user:password@host/")
// replaced by its length.
std::string webMaskUrlLogins(const std::string& text);
