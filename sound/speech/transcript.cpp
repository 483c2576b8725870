/*
 * Builds the text lines that describe sounds and appends them to the file named by
 * VOCAMOR_TRANSCRIPT. The form helpers only return strings and touch no shared state.
 * transcript_line passes its line to transcript_lines, which takes the lock, looks up the variable
 * again, reopens the file if the name changed, then writes and flushes. Holding the lock for the
 * whole batch keeps lines from different threads from mixing.
 */
#include "sound/speech/transcript.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/text/cu_convert.h"

namespace {

// The open transcript; reopened when VOCAMOR_TRANSCRIPT names another file.
struct sTranscript {
  std::mutex lock;
  std::string path;
  FILE* file = nullptr;
};

sTranscript& transcript()
{
  static sTranscript state;
  return state;
}

// The file to append to, opened on first use; null without a transcript. Caller holds the lock.
FILE* transcript_file_locked(sTranscript& state)
{
  const char* wanted = std::getenv("VOCAMOR_TRANSCRIPT");
  const std::string path = wanted ? wanted : "";
  // The initial path is empty, so an unset or empty variable matches it and nothing is opened.
  // Emptying the variable later closes the current file.
  if (path != state.path) {
    if (state.file)
      std::fclose(state.file);
    state.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    // The name is kept even when opening failed, so the open is not tried again until the variable
    // names another file.
    state.path = path;
  }
  return state.file;
}

void write_line_locked(FILE* file, const std::string& line)
{
  // Each break character becomes one blank, so "\r\n" gives two, and an item always stays on a
  // single line.
  std::string flat = line;
  for (char& c : flat) {
    if (c == '\n' || c == '\r')
      c = ' ';
  }
  std::fputs(flat.c_str(), file);
  std::fputc('\n', file);
}

}  // namespace

std::string transcript_message(const std::string& msgid, const std::string& text)
{
  return msgid + " " + text;
}

std::string transcript_text(const std::string& text)
{
  return "text " + text;
}

std::string transcript_silence()
{
  return "silence";
}

std::string transcript_clip(const std::string& text)
{
  return text.empty() ? "clip" : "clip " + text;
}

std::string transcript_signal(int signal)
{
  return "signal " + std::to_string(signal);
}

std::string transcript_file(const std::string& devicePath1251, int64_t startMs)
{
  // Only the path needs converting; the other helpers receive text that is already UTF-8.
  return "file " + cu_cp1251_to_utf8(devicePath1251) + " from " + std::to_string(startMs) + " ms";
}

void transcript_line(const std::string& line)
{
  transcript_lines({line});
}

void transcript_lines(const std::vector<std::string>& lines)
{
  // An empty batch returns before the variable is looked up, so it neither opens nor closes a
  // file.
  if (lines.empty())
    return;
  sTranscript& state = transcript();
  std::lock_guard<std::mutex> guard(state.lock);
  FILE* file = transcript_file_locked(state);
  if (!file)
    return;
  for (const std::string& line : lines)
    write_line_locked(file, line);
  std::fflush(file);
}
