/*
 * Turns the service's JSON answers into a SivracatalogAnswer, and response headers back into JSON
 * for posting. parseSivracatalogAnswer resets the record, parses the text and lets the "type"
 * member pick the reader. The readers fetch members through small typed helpers that give false
 * for a missing or mistyped one; that fails a do_request as a whole but only ends the list of a
 * play_audio. After false the record may be partly filled, so callers must go by the return value.
 */
#include "internet/catalog/sivracatalog_answer.h"

#include <cjson/cJSON.h>

#include <strings.h>

#include <cstring>
#include <memory>

namespace {

// Deleting the root frees its whole tree, so item pointers found in it are borrowed and must not
// outlive the JsonPtr; the readers copy the strings out.
struct sJsonFree {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, sJsonFree>;

// A name or value with a line break (or a NUL, which ends the line libcurl sends) would let the
// service add header lines of its own choosing to requests sent to other hosts.
bool fitsHeaderLine(const std::string& text)
{
  // The explicit length matters: built from the bare literal, the set would end at the NUL and
  // hold only CR and LF.
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool readInt(const cJSON* object, const char* name, int& value)
{
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  // A missing member comes back as null, which also counts as not a number, so both cases end here
  // with value untouched.
  if (!cJSON_IsNumber(item)) return false;
  // cJSON saturates valueint for numbers beyond 32 bits.
  value = item->valueint;
  return true;
}

bool readDouble(const cJSON* object, const char* name, double& value)
{
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  if (!cJSON_IsNumber(item)) return false;
  value = item->valuedouble;
  return true;
}

// One entry of "urls"; false when any of its thirteen members is missing or of another type.
bool readFormat(const cJSON* entry, YoutubeAudioFormat& format)
{
  if (!cJSON_IsObject(entry)) return false;
  if (!jsonGetString(entry, "format_note", format.format_note) || !readInt(entry, "asr", format.asr) ||
      !readInt(entry, "filesize", format.filesize) || !jsonGetString(entry, "format_id", format.format_id) ||
      !readDouble(entry, "tbr", format.tbr) || !jsonGetString(entry, "url", format.url) ||
      !jsonGetString(entry, "ext", format.ext) || !jsonGetString(entry, "acodec", format.acodec) ||
      !jsonGetString(entry, "container", format.container) ||
      !jsonGetString(entry, "protocol", format.protocol) || !jsonGetString(entry, "format", format.format)) {
    return false;
  }
  if (!jsonHeadersToMap(cJSON_GetObjectItemCaseSensitive(entry, "http_headers"), format.http_headers,
                        format.headerLines)) {
    return false;
  }
  // The map is walked in byte order, so among names differing only in case the last one wins:
  // "user-agent" over "User-Agent".
  for (const auto& [name, value] : format.http_headers) {
    if (strcasecmp(name.c_str(), "User-Agent") == 0) format.userAgent = value;
  }
  return true;
}

bool readDoRequest(const cJSON* root, SivracatalogAnswer& answer)
{
  YoutubeProxyRequest& request = answer.request;
  // Each member must be present, even a body that is not needed, which can be an empty string. The
  // headers must be an object but may have no members.
  return jsonGetString(root, "url", request.url) && jsonGetString(root, "body", request.body) &&
         jsonHeadersToMap(cJSON_GetObjectItemCaseSensitive(root, "headers"), request.headers, request.headerLines) &&
         jsonGetString(root, "method", request.method) &&
         jsonGetString(root, "post_result_to", answer.post_result_to);
}

bool readPlayAudio(const cJSON* root, SivracatalogAnswer& answer)
{
  const cJSON* urls = cJSON_GetObjectItemCaseSensitive(root, "urls");
  if (!cJSON_IsArray(urls)) return false;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, urls)
  {
    YoutubeAudioFormat format;
    // An incomplete entry ends the list: the service writes complete ones first.
    if (!readFormat(entry, format)) break;
    answer.formats.push_back(std::move(format));
  }
  // An empty array, or one whose first entry is incomplete, makes the whole answer count as
  // unparsed.
  return !answer.formats.empty();
}

}  // namespace

void SivracatalogAnswer::reset()
{
  // The readers append to the formats and header lines, so a reused record would otherwise mix two
  // answers.
  type = eAnswerNone;
  post_result_to.clear();
  request = YoutubeProxyRequest();
  formats.clear();
  errorText.clear();
}

bool jsonGetString(const cJSON* object, const char* name, std::string& text)
{
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
  text = item->valuestring;
  return true;
}

bool jsonHeadersToMap(const cJSON* object, std::map<std::string, std::string>& headers,
                      std::vector<std::string>& lines)
{
  // Only a missing or mistyped object fails the call; single members that cannot form a header
  // line are skipped and the rest kept.
  if (!cJSON_IsObject(object)) return false;
  const cJSON* member = nullptr;
  cJSON_ArrayForEach(member, object)
  {
    if (!cJSON_IsString(member) || member->valuestring == nullptr || member->string == nullptr) continue;
    const std::string name = member->string;
    const std::string value = member->valuestring;
    // A colon would shift the split between name and value: the line "A:B: v" would be read as
    // header "A".
    if (name.empty() || name.find(':') != std::string::npos || !fitsHeaderLine(name) || !fitsHeaderLine(value)) {
      continue;
    }
    // A repeated name overwrites its value in the map but adds another entry to the lines.
    headers[name] = value;
    lines.push_back(name + ": " + value);
  }
  return true;
}

std::string headersToJson(const std::map<std::string, std::string>& headers)
{
  JsonPtr object(cJSON_CreateObject());
  if (!object) return std::string();
  for (const auto& [name, value] : headers) cJSON_AddStringToObject(object.get(), name.c_str(), value.c_str());
  // The printed text is a buffer of its own, not part of the tree, so it needs cJSON_free besides
  // the deletion of the object.
  char* printed = cJSON_Print(object.get());
  if (printed == nullptr) return std::string();
  std::string text(printed);
  cJSON_free(printed);
  return text;
}

bool parseSivracatalogAnswer(const std::string& text, SivracatalogAnswer& answer)
{
  answer.reset();
  const char* errorAt = nullptr;
  // The final false lets text after the first complete JSON value pass, so a trailing line break
  // or other tail does not fail the parse.
  JsonPtr root(cJSON_ParseWithLengthOpts(text.c_str(), text.size(), &errorAt, false));
  if (!root) {
    // The position is used only when it lies within the text; errorText then holds everything from
    // there to the end.
    if (errorAt != nullptr && errorAt >= text.c_str() && errorAt <= text.c_str() + text.size()) {
      answer.errorText.assign(errorAt, text.c_str() + text.size() - errorAt);
    }
    return false;
  }
  std::string type;
  if (!cJSON_IsObject(root.get()) || !jsonGetString(root.get(), "type", type)) return false;
  if (type == "do_request") {
    // The type is set before the members are read, so it stays set even when the reader returns
    // false.
    answer.type = eAnswerDoRequest;
    return readDoRequest(root.get(), answer);
  }
  if (type == "play_audio") {
    answer.type = eAnswerPlayAudio;
    return readPlayAudio(root.get(), answer);
  }
  return false;
}
