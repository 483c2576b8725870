// Words of a "wifi" control command. Words are separated by blanks or tabs. Double quotes
// group a stretch that holds blanks ("Cafe Wi-Fi"), also inside a word (key="a b"); a
// backslash takes the next character as it is (\" \\ \ ) and \xHH gives any byte. Other
// bytes, UTF-8 Cyrillic included, pass unchanged. An SSID therefore reaches the module with
// exactly the bytes written.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The words, or false with the reason (an open quote, a bad \x escape).
bool sim_split_words(const std::string& text, std::vector<std::string>& words, std::string& error);

// The word written so that sim_split_words gives it back: quoted when it holds blanks,
// quotes, backslashes or control bytes, or is empty.
std::string sim_quote_word(const std::string& word);

// The whole word as a number (decimal, or hexadecimal after "0x") within [low, high]; none
// otherwise.
std::optional<long long> sim_integer(const std::string& word, long long low, long long high);
