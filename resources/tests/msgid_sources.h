// Finds the message ids that C++ sources name: their string literals (comments skipped) that
// are a whole id, a format that forms ids ("MSGID_CURLE_ERROR_%d") or a prefix that code
// completes at run time ("MSGID_O_").
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct MsgidLiterals {
  std::map<std::string, std::string> ids;  // id -> the first file that names it
  std::set<std::string> formats;
  std::set<std::string> prefixes;
};

// The contents of the string literals of C++ source text, in order, escapes left as written;
// literals inside comments and character literals are not strings.
std::vector<std::string> cpp_string_literals(std::string_view source);

// Files the literal under `origin` when it is an id, a format or a prefix of ids.
void classify_msgid_literal(const std::string& literal, const std::string& origin,
                            MsgidLiterals& out);

// The literals of every .cpp/.h/.hpp/.cc file under `root`, leaving out tests, test helpers,
// benchmarks, fuzz targets, build folders and hidden folders; symbolic links are not followed.
MsgidLiterals msgid_literals_in_tree(const std::filesystem::path& root);
