// Feeds arbitrary bytes to the link exchange's answer parser and checks what it promises: an
// accepted answer is a do_request or a play_audio with at least one format; no header line the
// device would send holds a line break; the headers posted back read as the same map; the file
// name made of a format stays one name.
#include "fuzz/fuzz_support.h"
#include "internet/catalog/sivracatalog_answer.h"
#include "internet/catalog/youtube_audio_format.h"

#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void checkHeaders(const std::map<std::string, std::string>& headers, const std::vector<std::string>& lines)
{
  fuzz_check(lines.size() >= headers.size());
  for (const std::string& line : lines) {
    fuzz_check(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    fuzz_check(line.find(": ") != std::string::npos);
  }
  const std::string json = headersToJson(headers);
  cJSON* parsed = cJSON_Parse(json.c_str());
  fuzz_check(parsed != nullptr);
  std::map<std::string, std::string> back;
  std::vector<std::string> backLines;
  fuzz_check(jsonHeadersToMap(parsed, back, backLines));
  cJSON_Delete(parsed);
  // Names with a NUL are cut by cJSON's strings; the others come back as they were.
  bool plain = true;
  for (const auto& [name, value] : headers) {
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) plain = false;
  }
  if (plain) fuzz_check(back == headers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  SivracatalogAnswer answer;
  if (!parseSivracatalogAnswer(text, answer)) return 0;
  fuzz_check(answer.errorText.empty());
  if (answer.type == eAnswerDoRequest) {
    fuzz_check(answer.formats.empty());
    checkHeaders(answer.request.headers, answer.request.headerLines);
    return 0;
  }
  fuzz_check(answer.type == eAnswerPlayAudio);
  fuzz_check(!answer.formats.empty());
  for (const YoutubeAudioFormat& format : answer.formats) {
    checkHeaders(format.http_headers, format.headerLines);
    const std::string name = formatYoutubeAudioFileName(format.format_note, format);
    fuzz_check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
    (void)audioFormatChoice(format.format_id);
    (void)describeAudioFormat(format);
    (void)youtubeLinkDiagnostics(format);
  }
  return 0;
}
