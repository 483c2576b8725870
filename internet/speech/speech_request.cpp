// The recognition request: the FLAC body uploaded to the speech service and the transcript
// taken from its answer lines.
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/IconvConverter.h"
#include "app/text/text_strings.h"
#include "internet/speech/speech_input.h"
#include "internet/speech/speech_settings.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_client.h"
#include "internet/webclient/web_log.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "sound/bassio/curl_safe.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <memory>

namespace {

// An answer is a few JSON lines; anything far beyond is no answer of the service.
constexpr size_t kAnswerLimit = 1024 * 1024;

struct sJsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, sJsonDeleter>;

struct sCurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct sSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// As libcurl's write callback it must return the number of bytes offered; any other number aborts
// the transfer with CURLE_WRITE_ERROR. An answer that would pass kAnswerLimit therefore fails the
// request instead of being cut short. Data arrives already decompressed, so the limit counts
// decoded bytes.
size_t appendAnswer(char* data, size_t size, size_t count, void* user)
{
  auto* answer = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (answer->size() + bytes > kAnswerLimit) return 0;
  answer->append(data, bytes);
  return bytes;
}

// The key and pairing id sit next to each other in the query; while the request runs, every
// web log line of this thread shows them only by length.
class cQuerySecret {
public:
  explicit cQuerySecret(const std::string& secret) : m_secret(secret) { webLogSetThreadSecret(secret.c_str()); }
  ~cQuerySecret() { webLogSetThreadSecret(nullptr); }

  // Works on a copy of the text and replaces the secret wherever it occurs exactly as in the URL,
  // which is why the caller builds it from the escaped values. The empty check is needed because
  // an empty string is found in any text and the loop would not end.
  std::string masked(std::string text) const
  {
    for (size_t at; !m_secret.empty() && (at = text.find(m_secret)) != std::string::npos;)
      text.replace(at, m_secret.size(), "***");
    return text;
  }

private:
  std::string m_secret;
};

}  // namespace

std::string speechApiKey()
{
  return cSettingsRuntime::getInstance(true)->getString(kSpeechApiKeySetting, kSpeechApiKeyDefault);
}

std::string speechPairId()
{
  return cSettingsRuntime::getInstance(true)->getString(kSpeechPairSetting, kSpeechPairDefault);
}

// Takes each line as a JSON document of its own; lines that do not parse are skipped. The search
// does not stop at a hit: if the final alternatives "a" and "b" both carry a confidence,
// `transcript` ends as "b". It is left untouched when nothing is found.
bool parseSpeechAnswer(const std::string& body, std::string& transcript)
{
  bool found = false;
  for (const std::string& line : split_by_char(body, '\n')) {
    sdlog_message("Response line: %s", iconv_utf8_to_cp1251(line).c_str());
    const JsonPtr root(cJSON_ParseWithLength(line.c_str(), line.size()));
    if (!root) continue;
    const cJSON* results = cJSON_GetObjectItemCaseSensitive(root.get(), "result");
    if (!cJSON_IsArray(results)) continue;
    const cJSON* result = nullptr;
    cJSON_ArrayForEach(result, results)
    {
      // A missing "final" comes back as null, which cJSON_IsTrue answers with false, so such a
      // result is passed over like an interim one.
      if (!cJSON_IsObject(result) || !cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(result, "final"))) continue;
      const cJSON* alternatives = cJSON_GetObjectItemCaseSensitive(result, "alternative");
      if (!cJSON_IsArray(alternatives)) continue;
      const cJSON* alternative = nullptr;
      cJSON_ArrayForEach(alternative, alternatives)
      {
        if (!cJSON_IsObject(alternative)) continue;
        const cJSON* text = cJSON_GetObjectItemCaseSensitive(alternative, "transcript");
        if (!cJSON_IsString(text) || !cJSON_HasObjectItem(alternative, "confidence")) continue;
        // valuestring belongs to the parsed tree, which is freed at the end of this line's pass,
        // so the text is copied out.
        transcript = text->valuestring;
        found = true;
        sdlog_message("Found %s", iconv_utf8_to_cp1251(transcript).c_str());
      }
    }
  }
  return found;
}

// Reads the FLAC file, posts it and lets parseSpeechAnswer judge the answer. A failed read, a
// failed transfer and an answer without a final transcript all return false. `transcript` is
// emptied first, so an older text cannot remain in it. The HTTP status goes to the log and does
// not affect the result.
bool SendAudioToGoogleSpeech(const std::string& flacPath, std::string& transcript)
{
  static const char kTag[] = "SendAudioToGoogleSpeech";
  sdlog_message("%s+", kTag);
  transcript.clear();
  std::vector<uint8_t> flac;
  if (!ReadAudioFile(flacPath, flac)) {
    sdlog_error("%s-: ReadAudioFile '%s' error", kTag, flacPath.c_str());
    return false;
  }

  const std::string base = serviceAddress(eServiceSpeechRecognition);
  // Escaping keeps a character such as & inside a value from splitting the query. Key and pairing
  // id form one string, so a single secret covers both in the log.
  const std::string secret = "key=" + curlEscapeString(speechApiKey()) + "&pair=" + curlEscapeString(speechPairId());
  const cQuerySecret scope(secret);
  const std::string url = base + "/speech-api/full-duplex/v1/up?" + secret +
                          "&output=json&lang=ru-DE&pFilter=0&maxAlternatives=4&app=chromium&endpoint=1&interim=";

  // Declared before the handle and so freed after it: libcurl does not copy the list and needs it
  // for the whole transfer.
  std::unique_ptr<curl_slist, sSlistDeleter> headers;
  // The empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for a
  // reply before it uploads the body.
  for (const std::string& line : {std::string("Content-Type: audio/x-flac; rate=16000"),
                                  std::string("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)"),
                                  "Referer: " + base + "/", std::string("Expect:")}) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer == nullptr) return false;
    // curl_slist_append returns the head of the list, which is the same pointer from the second
    // line on. Without release(), reset() would free the very list it is given. When an append
    // fails, the old list is still owned and gets freed.
    headers.release();
    headers.reset(longer);
  }

  std::unique_ptr<CURL, sCurlDeleter> handle(curlEasyInitEx(url.c_str(), 30, nullptr, true, webLogToProgram, nullptr));
  if (!handle) {
    sdlog_error("%s-: no handle", kTag);
    return false;
  }
  CURL* curl = handle.get();
  std::string answer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // The raw handle skips the house options; peers are still verified (the service is a
  // public HTTPS site).
  curl_set_safe_options(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so `flac` must stay unchanged until the transfer ends. The
  // size is given because the body is binary and may contain zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, flac.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(flac.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendAnswer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);

  const CURLcode code = SivracatalogEasyPerform(scope.masked(url).c_str(), curl, false, webLogToProgram, nullptr);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    long osErrno = 0;
    long sslVerify = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
    curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &sslVerify);
    sdlog_error("CURL error: %d %s, http=%ld, errbuf=%s, os_errno=%ld, ssl_verify=%ld", static_cast<int>(code),
                curl_easy_strerror(code), status, errorBuffer, osErrno, sslVerify);
  }
  const char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
    sdlog_message("Effective URL: %s", scope.masked(effective).c_str());
  curlLogTlsInfo(curl, code, "GoogleVoiceToTextRequest");

  bool found = false;
  if (code != CURLE_OK) {
    std::printf("Ошибка запроса: %s\n", errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
  } else {
    // Remains -1 when the length is not known.
    curl_off_t length = -1;
    const char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    sdlog_message("HTTP %d CONTENT-LENGTH %lld CONTENT-TYPE %s", static_cast<int>(status),
                  static_cast<long long>(length), contentType ? contentType : "");
    std::printf("Ответ сервера:\n%s\n", answer.c_str());
    found = parseSpeechAnswer(answer, transcript);
  }
  sdlog_message("%s-", kTag);
  return found;
}
