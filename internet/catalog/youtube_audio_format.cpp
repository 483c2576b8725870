/*
 * Sorts a catalogue audio format by its id and turns its fields into text for the log, a file name
 * or a diagnostic record. The functions keep no state; the file name is built in Windows-1251
 * first and widened in a second step.
 */
#include "internet/catalog/youtube_audio_format.h"

#include "app/log/sdlog_sinks.h"
#include "app/text/url_redact.h"
#include "app/text/cp1251_convert.h"
#include "app/text/text_format.h"
#include "app/text/text_paths.h"

namespace {

constexpr size_t kFileNameLimit = 260;

}  // namespace

eAudioFormatChoice audioFormatChoice(const std::string& formatId)
{
  // This test must come before the wider "140-" one, which would also catch "140-0": "140-0x" is
  // playable, "140-1" is refused and "1401" is neither.
  if (formatId == "140" || formatId.rfind("140-0", 0) == 0) return eFormatPlayable;
  if (formatId.rfind("140-", 0) == 0) return eFormatRefused140;
  return eFormatOther;
}

std::string describeAudioFormat(const YoutubeAudioFormat& format)
{
  return string_printf("codec %s %i, format_id %s size %d tbr %.2f", format.acodec.c_str(), format.asr,
                       format.format_id.c_str(), format.filesize, format.tbr);
}

std::string formatYoutubeAudioFileName(const std::string& name, const YoutubeAudioFormat& format)
{
  // %.0f rounds, so a tbr of 129.48 gives 129 in the name.
  return string_printf("%s-%i-%s-%.0f.%s", escape_file_name(name, kFileNameLimit).c_str(), format.asr,
                       escape_file_name(format.format_id, 0).c_str(), format.tbr,
                       escape_file_name(format.acodec, 0).c_str());
}

void makeYoutubeAudioFileName(std::wstring& fileName, const std::string& name, const YoutubeAudioFormat& format)
{
  fileName = cp1251_to_wstring(formatYoutubeAudioFileName(name, format));
}

std::string youtubeLinkDiagnostics(const YoutubeAudioFormat& format)
{
  std::string text;
  for (const auto& [name, value] : format.http_headers) text += "Header: " + name + ": " + value + "\r\n";
  // Cookie and Authorization values of the service's headers are secrets like the device's own.
  text = sdlog_redact_secrets(text);
  text += describeAudioFormat(format) + "\r\n" + redact_url(format.url);
  return text;
}
