// The answers of the catalogue service's link exchange: the JSON it sends (a request that the
// device performs on its behalf, or the audio formats of a video) and the JSON of the response
// headers that the device posts back.
#pragma once

#include <map>
#include <string>
#include <vector>

struct cJSON;

// One audio format of a video as the service lists it.
struct YoutubeAudioFormat {
  int asr = 0;
  int filesize = 0;
  std::string format_id;
  std::string format_note;
  double tbr = 0;
  std::string url;
  std::string ext;
  std::string acodec;
  std::string container;
  std::string protocol;
  std::string format;
  std::map<std::string, std::string> http_headers;
  std::vector<std::string> headerLines;  // "name: value" per http_headers entry
  std::string userAgent;                 // the "User-Agent" entry, any letter case; empty when none
};

// The request that a do_request answer asks the device to perform.
struct YoutubeProxyRequest {
  std::string url;
  std::string body;  // base64url of the request body, may be empty
  std::map<std::string, std::string> headers;
  std::vector<std::string> headerLines;
  std::string method;
};

enum eSivracatalogAnswerType {
  eAnswerNone = 0,
  eAnswerDoRequest = 1,
  eAnswerPlayAudio = 2,
};

struct SivracatalogAnswer {
  int type = eAnswerNone;
  std::string post_result_to;
  YoutubeProxyRequest request;
  std::vector<YoutubeAudioFormat> formats;
  std::string errorText;  // the parser's text from the error position when the answer is not JSON

  void reset();
};

// Reads one answer of the link exchange; false for text that is not JSON, an unknown type, a
// do_request without one of its members, or a play_audio whose list yields no entry.
bool parseSivracatalogAnswer(const std::string& text, SivracatalogAnswer& answer);

// The string member `name` of `object`; false when there is none or it is not a string.
bool jsonGetString(const cJSON* object, const char* name, std::string& text);

// The string members of `object` as a map and as "name: value" lines; members of other types,
// and those whose name or value would break a header line, are skipped. False when `object` is
// not an object.
bool jsonHeadersToMap(const cJSON* object, std::map<std::string, std::string>& headers,
                      std::vector<std::string>& lines);

// The map as a formatted JSON object (line breaks and indentation as cJSON prints them).
std::string headersToJson(const std::map<std::string, std::string>& headers);
