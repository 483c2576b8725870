/*
 * Converts documents by running pandoc through the shell. pandoc_write puts its Markdown in a
 * temporary file beside the output and hands that to pandoc_write_from, which builds the command,
 * runs it and reads pandoc's messages back from a log, also beside the output. The two temporary
 * files are removed whether the conversion worked or not.
 */
#include "testsupport/pandoc_write.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Single quotes stop the shell from expanding the text. A quote inside has to close the string,
// add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool pandoc_write_from(const std::string& sourceHostPath, const std::string& from, const std::string& format,
                       const std::string& hostPath, const std::string& extraArgs, std::string* error)
{
  const std::string log = hostPath + ".pandoc.log";
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  // extraArgs goes in unquoted, so the shell splits it into separate arguments; a value with
  // spaces needs the caller's own quotes.
  const std::string command = "pandoc --standalone -f " + quoted(from) + " -t " + quoted(format) + " " + extraArgs +
                              " -o " + quoted(hostPath) + " " + quoted(sourceHostPath) + " 2>" + quoted(log);
  const int status = std::system(command.c_str());
  std::ostringstream message;
  message << std::ifstream(log).rdbuf();
  std::filesystem::remove(log);
  if (status == 0 && std::filesystem::exists(hostPath)) return true;
  if (error) *error = "pandoc failed (" + std::to_string(status) + "): " + message.str();
  return false;
}

bool pandoc_write(const std::string& markdownUtf8, const std::string& format, const std::string& hostPath,
                  const std::string& extraArgs, std::string* error)
{
  const std::string source = hostPath + ".md";
  // The folder is needed here already, because the source is written before pandoc_write_from
  // creates it.
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  { std::ofstream(source, std::ios::binary) << markdownUtf8; }
  const bool written = pandoc_write_from(source, "markdown", format, hostPath, extraArgs, error);
  std::filesystem::remove(source);
  return written;
}
