// What the device makes of the audio formats the catalogue service lists: which one it plays,
// how a format is described in the log, the name of the file it is saved to, and the
// diagnostic text kept for each.
#pragma once

#include "internet/catalog/sivracatalog_answer.h"

#include <string>

enum eAudioFormatChoice {
  eFormatPlayable,    // "140" or "140-0...": AAC that the demultiplexer plays
  eFormatRefused140,  // another "140-" variant, logged as not ok
  eFormatOther,
};

eAudioFormatChoice audioFormatChoice(const std::string& formatId);

// "codec %s %i, format_id %s size %d tbr %.2f".
std::string describeAudioFormat(const YoutubeAudioFormat& format);

// "%s-%i-%s-%.0f.%s": the Windows-1251 name made file-name-safe and cut to 260 characters,
// asr, format_id, tbr and acodec; the two texts from the service are made safe as well, so
// that the name never leaves the folder it is appended to.
std::string formatYoutubeAudioFileName(const std::string& name, const YoutubeAudioFormat& format);
void makeYoutubeAudioFileName(std::wstring& fileName, const std::string& name, const YoutubeAudioFormat& format);

// The text of "link-%u-url.txt": a "Header: name: value" line per header (secret values
// hidden), the description and the URL (its secret parameters hidden, as in log lines).
std::string youtubeLinkDiagnostics(const YoutubeAudioFormat& format);
