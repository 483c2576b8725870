// The spoken-item transcript for tests and observers: when VOCAMOR_TRANSCRIPT names a file,
// one UTF-8 line is appended (and flushed) per item as it starts to sound. Without it nothing
// is written. The line forms below are the only ones; build lines with these helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "MSGID_X <text>": a message id and the UTF-8 text it resolved to.
std::string transcript_message(const std::string& msgid, const std::string& text);
// "text <text>": a plain UTF-8 text.
std::string transcript_text(const std::string& text);
// "silence": the message MSGID_SILENCE.
std::string transcript_silence();
// "clip": a recorded clip that carries no message; "clip <text>" when the UTF-8 text it says
// is known.
std::string transcript_clip(const std::string& text = {});
// "signal <n>": a signal sound.
std::string transcript_signal(int signal);
// "file <device path> from <ms> ms": an audio file played from that position in the file; the
// path is given in Windows-1251. A reader takes the position after the path's last " from ".
std::string transcript_file(const std::string& devicePath1251, int64_t startMs);

// Appends one line (a line break inside it is written as a blank).
void transcript_line(const std::string& line);
// Appends several lines in order, together.
void transcript_lines(const std::vector<std::string>& lines);
