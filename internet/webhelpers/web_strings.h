// Small text tools of the HTTP helpers and the catalogue code: trimming, splitting, percent
// decoding and escaping of URLs.
#pragma once

#include <string>
#include <vector>

// The text without any of `characters` at both ends (trimLeft, trimRight: one end each).
std::string trimString(const std::string& text, const std::string& characters = " \t\r\n");
std::string trimLeft(const std::string& text, const std::string& characters = " \t\r\n");
std::string trimRight(const std::string& text, const std::string& characters = " \t\r\n");

// The pieces between delimiters, as a stream reads them: empty pieces inside are kept, an
// empty last piece (a text ending in the delimiter, or an empty text) is not produced.
std::vector<std::string> splitString(const std::string& text, char delimiter);

// Every piece between delimiters, empty ones included, and always the piece after the last
// delimiter (so an empty text gives one empty piece).
std::vector<std::string> splitAtChar(const std::string& text, char character);

// Percent decoding: "%%" gives "%", "%" and two hexadecimal digits give their byte; any other
// "%" stays in the text and makes the result false (a digit pair could not be read).
bool urlDecode(std::string& out, const std::string& text);

// Every "%" written as "%%" and every `character` as "%" and its two lower-case hexadecimal
// digits; the rest copied.
std::string escapeCharPercent(const std::string& text, char character);

// libcurl's URL escaping of the whole text; empty when escaping fails.
std::string curlEscapeString(const std::string& text);

// True for an http or https address (any letter case). The stream opener also opens device
// paths, so addresses that come from the network pass this first.
bool isWebUrl(const std::string& url);

// True when the text begins with a URL scheme (a letter, then letters, digits, "+", "-" or
// ".", then ":"; at least two characters, so that a drive letter is none): such an address
// names no local file.
bool urlHasScheme(const std::string& text);
