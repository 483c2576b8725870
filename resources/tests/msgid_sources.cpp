/*
 * Scans C++ source text for string literals and sorts those that look like message ids into the
 * three collections of MsgidLiterals. msgid_literals_in_tree walks a folder, reads each accepted
 * file whole and gives its text to cpp_string_literals, a single forward scan that steps over
 * comments and character literals. classify_msgid_literal then matches each literal against three
 * patterns and drops what fits none. The scan works on characters and not on preprocessed code, so
 * adjacent literals are not joined and those in disabled #if branches count too.
 */
#include "resources/tests/msgid_sources.h"

#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace {

bool isIdentifierChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position after the literal that opens at `pos` (its quote), the content stored in `text`;
// an unterminated literal runs to the end.
size_t readQuoted(std::string_view s, size_t pos, char quote, std::string& text)
{
  size_t i = pos + 1;
  // A bare line end closes the literal as well, so a stray quote costs at most the rest of its
  // line.
  while (i < s.size() && s[i] != quote && s[i] != '\n') {
    // A backslash is copied along with the character behind it, so an escaped quote cannot end the
    // literal.
    if (s[i] == '\\' && i + 1 < s.size())
      text += s[i++];
    text += s[i++];
  }
  return i < s.size() ? i + 1 : i;
}

// The same for a raw literal R"delim( ... )delim" whose quote is at `pos`.
size_t readRaw(std::string_view s, size_t pos, std::string& text)
{
  const size_t open = s.find('(', pos + 1);
  if (open == std::string_view::npos)
    return s.size();
  // The delimiter is part of the closing mark: for R"x(...)x" the search is for )x", and a plain
  // )" in the content does not end it.
  const std::string close = ")" + std::string(s.substr(pos + 1, open - pos - 1)) + "\"";
  const size_t end = s.find(close, open + 1);
  if (end == std::string_view::npos) {
    text = s.substr(open + 1);
    return s.size();
  }
  text = s.substr(open + 1, end - open - 1);
  return end + close.size();
}

// Whether the quote at `pos` opens a raw literal: R", u8R", LR", uR" or UR".
bool opensRawLiteral(std::string_view s, size_t pos)
{
  if (pos < 1 || s[pos - 1] != 'R')
    return false;
  if (pos < 2 || !isIdentifierChar(s[pos - 2]))
    return true;
  // For u8R the character looked at is the 8. Another identifier character, as in FOOR"...", means
  // that the R ends a longer name.
  return std::string_view("8LuU").find(s[pos - 2]) != std::string_view::npos;
}

bool skippedFolder(const std::string& name)
{
  static const std::set<std::string> kSkipped = {"tests", "testsupport", "bench", "fuzz",
                                                  "demo-root"};
  return name.empty() || name[0] == '.' || name.rfind("build", 0) == 0 || kSkipped.count(name);
}

bool sourceFile(const fs::path& path)
{
  static const std::set<std::string> kExtensions = {".cpp", ".h", ".hpp", ".cc"};
  return kExtensions.count(path.extension().string()) != 0;
}

}  // namespace

std::vector<std::string> cpp_string_literals(std::string_view s)
{
  std::vector<std::string> literals;
  size_t i = 0;
  // Each branch moves i past its whole construct, so comment marks inside a string and quotes
  // inside a comment are not seen on their own.
  while (i < s.size()) {
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    const char prev = i > 0 ? s[i - 1] : '\0';
    if (c == '/' && next == '/') {
      const size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end;
    } else if (c == '/' && next == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '"') {
      std::string text;
      i = opensRawLiteral(s, i) ? readRaw(s, i, text) : readQuoted(s, i, '"', text);
      literals.push_back(std::move(text));
    } else if (c == '\'' && !(prev >= '0' && prev <= '9' && isIdentifierChar(next))) {
      // A quote between digits is a digit separator (1'000), not a character literal.
      std::string ignored;
      i = readQuoted(s, i, '\'', ignored);
    } else {
      ++i;
    }
  }
  return literals;
}

void classify_msgid_literal(const std::string& literal, const std::string& origin,
                            MsgidLiterals& out)
{
  // The patterns must fit the whole literal and exclude each other: an id ends in a letter or
  // digit, a prefix in an underscore, and a format holds a %.
  static const std::regex kId("MSGID_[A-Za-z0-9_]*[A-Za-z0-9]");
  static const std::regex kPrefix("MSGID_([A-Za-z0-9_]*_)?");
  static const std::regex kFormat("MSGID_[A-Za-z0-9_%]*%[A-Za-z0-9_%]*");
  if (std::regex_match(literal, kId))
    out.ids.emplace(literal, origin);
  else if (std::regex_match(literal, kPrefix))
    out.prefixes.insert(literal);
  else if (std::regex_match(literal, kFormat))
    out.formats.insert(literal);
}

MsgidLiterals msgid_literals_in_tree(const fs::path& root)
{
  MsgidLiterals found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::directory_entry& entry = *it;
    // This test comes first because is_directory and is_regular_file answer for the link's target.
    if (entry.is_symlink()) {
      it.disable_recursion_pending();
      continue;
    }
    if (entry.is_directory()) {
      if (skippedFolder(entry.path().filename().string()))
        it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file() || !sourceFile(entry.path()))
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string origin = fs::relative(entry.path(), root).string();
    for (const std::string& literal : cpp_string_literals(text))
      classify_msgid_literal(literal, origin, found);
  }
  return found;
}
