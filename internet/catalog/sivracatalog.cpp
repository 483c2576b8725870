/*
 * Obtains the audio formats of a video page by relaying requests: each service answer either
 * describes an HTTP request for this device to perform or lists the formats. SivracatalogDoYoutube
 * makes sure there is a token, sends the first link request and takes the reply's trimmed body as
 * the address where runExchanges starts. There the outcome of each performed request becomes the
 * parameters and address of the next service request, so a single WebPageRequest travels through
 * the whole loop. The context's curl handle is shared by the token, link and exchange requests,
 * and the entry functions must release what they opened on each way out.
 */
#include "internet/catalog/sivracatalog.h"

#include "app/text/base64.h"
#include "app/text/url_redact.h"
#include "app/win32any/io_path.h"
#include "internet/catalog/youtube_audio_format.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webhelpers/web_strings.h"

#include <strings.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr char kTag[] = "SivracatalogDoYoutube";
constexpr long kRequestTimeout = 60;
// A token is pasted into the link path; anything longer is no token the service hands out.
constexpr size_t kTokenLimit = 4096;
// Limits log lines only; bodies are parsed and posted back at full length.
constexpr size_t kBodyLogLimit = 1024;

std::string trimmed(const std::string& text)
{
  // For " abc\r\n" first is 1 and last is 3, so 3 characters are kept. Once a first non-blank is
  // found the backward search must find one too, so only the first search needs the npos test.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The file "link-<index>-url.txt" in the web client's diagnostics folder.
void writeLinkDiagnostics(const SivracatalogApiContext& context, unsigned index, const YoutubeAudioFormat& format)
{
  const std::string folder = webLogFolder();
  if (folder.empty() || folder == "/") return;
  char name[32];
  std::snprintf(name, sizeof name, "link-%u-url.txt", index);
  std::string hostPath;
  // The name is appended as it is, so the folder string has to bring its own trailing separator.
  if (!io_host_path(folder + name, hostPath)) return;
  // Truncating replaces the file an earlier retrieval left for the same index; files of higher
  // indexes from a longer list stay.
  std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
  if (!file) {
    webLogPrintf(context.logCallback, context.logUser, 3, WEB_CP_1251, "%s: cannot write %s%s", kTag,
                 folder.c_str(), name);
    return;
  }
  file << youtubeLinkDiagnostics(format);
}

// Performs what a do_request answer asks for on the helper's handle and prepares the post of
// its outcome; false when the user broke the request off.
bool performProxyRequest(SivracatalogApiContext& helper, const SivracatalogAnswer& answer, unsigned count,
                         WebPageRequest& serviceRequest)
{
  const YoutubeProxyRequest& asked = answer.request;
  const std::string decoded = base64_decode_str(asked.body, true);
  if (!decoded.empty()) {
    webLogPrintf(helper.logCallback, helper.logUser, 5, WEB_CP_UTF8, "body decoded: %s",
                 webLogCut(decoded, kBodyLogLimit, WEB_CP_UTF8).c_str());
    if (strcasecmp(asked.method.c_str(), "GET") == 0) {
      webLogPrintf(helper.logCallback, helper.logUser, 1, WEB_CP_1251, "GET method, but body is not empty!");
    }
  }
  webLogPrintf(helper.logCallback, helper.logUser, 3, WEB_CP_1251, "Proxy request #%u %s", count,
               asked.method.c_str());
  WebPageRequest request;
  request.PageUrl = asked.url;
  request.headers = asked.headerLines;
  // Only the exact upper-case "POST" takes the decoded body along; for any other method the body
  // stays empty and the log line says GET.
  const bool post = asked.method == "POST";
  if (post) request.body = decoded;
  webLogPrintf(helper.logCallback, helper.logUser, 7, WEB_CP_1251, "%s: %s request to YouTube %s", kTag,
               post ? "POST" : "GET", redact_url(asked.url).c_str());
  WebPageResponse response;
  // A failing request is the service's to judge: its status and body are posted back.
  GetWebPageEx(helper, request, false, response, kRequestTimeout);
  webLogPrintf(helper.logCallback, helper.logUser, 7, WEB_CP_1251, "%s: YouTube request completed", kTag);
  // The result of the request is ignored above, so this flag is what tells a stop by the user from
  // an ordinary failure, which still has to be reported to the service.
  if (helper.cancelled) return false;
  const std::string headers = headersToJson(response.headers);
  // Headers and body are encoded so that arbitrary bytes survive as parameter values; the status
  // goes as plain decimal, such as "403". If the header JSON cannot be built, an empty value is
  // posted and the exchange goes on.
  serviceRequest.params["headers"] = base64url_encode(headers.data(), headers.size());
  serviceRequest.params["body"] = base64url_encode(response.body.data(), response.body.size());
  serviceRequest.params["status"] = std::to_string(response.httpStatus);
  serviceRequest.PageUrl = answer.post_result_to;
  return true;
}

// Takes the formats of a play_audio answer; true when one of them is playable.
bool chooseFormat(const SivracatalogApiContext& context, const SivracatalogAnswer& answer,
                  std::vector<YoutubeAudioFormat>& formats, unsigned& chosen)
{
  webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: Sivracatalog says to play audio", kTag);
  // Copied before any choice is made, so the caller gets the list even when nothing in it is
  // playable.
  formats = answer.formats;
  bool found = false;
  for (unsigned index = 0; index < formats.size(); ++index) {
    const YoutubeAudioFormat& format = formats[index];
    writeLinkDiagnostics(context, index, format);
    const std::string description = describeAudioFormat(format);
    // The breaks leave only the switch: each format still gets its diagnostics file, and a later
    // playable one replaces an earlier choice. With playable entries at 0 and 2, chosen ends as 2.
    switch (audioFormatChoice(format.format_id)) {
      case eFormatPlayable:
        chosen = index;
        found = true;
        webLogPrintf(context.logCallback, context.logUser, 5, WEB_CP_UTF8, "%s ok: page %s, use audio %s", kTag,
                     redact_url(context.pageUrl).c_str(), description.c_str());
        break;
      case eFormatRefused140:
        webLogPrintf(context.logCallback, context.logUser, 5, WEB_CP_UTF8, "%s not ok: audio %s", kTag,
                     description.c_str());
        break;
      case eFormatOther: break;
    }
  }
  return found;
}

// The exchanges after the first answer; the context and the helper hold their handles.
bool runExchanges(SivracatalogApiContext& context, SivracatalogApiContext& helper, WebPageRequest& serviceRequest,
                  std::vector<YoutubeAudioFormat>& formats, unsigned& chosen)
{
  unsigned proxied = 0;
  // Each turn is one request to the service and at most one on the helper's handle. With the limit
  // of 20, the outcome of a twentieth do_request is prepared but no longer posted.
  for (unsigned exchange = 0; exchange < SIVRACATALOG_MAX_EXCHANGES; ++exchange) {
    webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: Sivracatalog request", kTag);
    WebPageResponse response;
    if (!GetWebPageEx(context, serviceRequest, false, response, kRequestTimeout)) {
      webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: exit with error", kTag);
      return false;
    }
    if (context.verbose) {
      webLogPrintf(context.logCallback, context.logUser, 6, WEB_CP_UTF8, "%s",
                   webLogCut(response.body, kBodyLogLimit, WEB_CP_UTF8).c_str());
    }
    webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: processing response...", kTag);
    SivracatalogAnswer answer;
    if (!parseSivracatalogAnswer(response.body, answer)) {
      webLogPrintf(context.logCallback, context.logUser, 1, WEB_CP_UTF8, "Parse error: '%s'",
                   webLogCut(response.body, kBodyLogLimit, WEB_CP_UTF8).c_str());
      webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: exit with error", kTag);
      return false;
    }
    webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: response processed", kTag);
    // The last outcome has been delivered by now; clearing it leaves only the parameters
    // performProxyRequest sets for the next post. The header lines are kept, so the version header
    // goes with each exchange.
    serviceRequest.params.clear();
    // A play_audio answer ends the loop either way: without a playable format the result is false
    // and no further exchange is tried.
    if (answer.type == eAnswerPlayAudio) return chooseFormat(context, answer, formats, chosen);
    webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251,
                 "%s: Sivracatalog asks to send a YouTube request.", kTag);
    if (!performProxyRequest(helper, answer, ++proxied, serviceRequest)) return false;
  }
  webLogPrintf(context.logCallback, context.logUser, 3, WEB_CP_1251, "%s: no audio after %u exchanges", kTag,
               SIVRACATALOG_MAX_EXCHANGES);
  return false;
}

}  // namespace

std::string sivracatalogVersionHeader()
{
  // Family 5, minor 12 and build 345 give "Vocamor-Ver: 005012345"; the build is not padded. Three
  // ten-digit numbers after the 13 leading characters make 43, which fits the buffer with its NUL.
  const WebVersion version = webVersion();
  char line[64];
  std::snprintf(line, sizeof line, "Vocamor-Ver: %3.3u%3.3u%u", version.hardwareFamily, version.minor,
                version.build);
  return line;
}

std::string sivracatalogTokenUrl()
{
  return serviceAddress(eServiceCatalog) + "/get_token/";
}

std::string sivracatalogLinkUrl(const std::string& token, const std::string& pageUrl)
{
  // The base64url alphabet has no "/", so the encoded page is always the last path segment: "a?b"
  // becomes "YT9i". SivracatalogDoYoutube relies on this when it cuts the link at its last slash
  // for the log. The token is inserted unescaped.
  return serviceAddress(eServiceLinkProxy) + "/yt_proxy/get_link/" + token + "/" +
         base64url_encode(pageUrl.data(), pageUrl.size());
}

std::string sivracatalogExtractUrl(const std::string& pageUrl, bool mobile)
{
  // Here the page address is a query value, so it is escaped: a bare "&" in it would be read as
  // the start of another option.
  return serviceAddress(eServiceCatalog) + (mobile ? "/extract/?m_url=" : "/extract/?url=") +
         curlEscapeString(pageUrl) + "&extractor=ArticleExtractor&output=text&extractImages=";
}

bool isUsableSivracatalogToken(const std::string& text)
{
  if (text.empty() || text.size() > kTokenLimit) return false;
  for (const char c : text) {
    // Accepts 0x21 to 0x7E only. The cast makes bytes from 0x80 up compare as 128 to 255, so the
    // second test rejects them whether or not char is signed.
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

bool GetSivracatalogToken(SivracatalogApiContext& context)
{
  static constexpr char kName[] = "GetSivracatalogToken";
  webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: enter", kName);
  // Called on its own the context may hold no handle; one made here goes with the call.
  const bool ownHandle = context.curl_handle == nullptr;
  if (ownHandle && !GetWebPageExCurlInit(context)) {
    context.releaseHandle();
    webLogPrintf(context.logCallback, context.logUser, 1, WEB_CP_1251, "%s: no handle", kName);
    return false;
  }
  WebPageRequest request;
  request.PageUrl = sivracatalogTokenUrl();
  WebPageResponse response;
  // A verbose request logs the body, which is the token; the token is known only afterwards.
  const unsigned char verbose = context.verbose;
  context.verbose = 0;
  const bool answered = GetWebPageEx(context, request, false, response, kRequestTimeout);
  // Restored before any return that follows, because the caller's later requests read the same
  // flag.
  context.verbose = verbose;
  // A handle that was already open stays open: SivracatalogDoYoutube goes on to send the link
  // request on it.
  if (ownHandle) context.releaseHandle();
  // An error page or a cut answer pasted into the link path would only fail later; the old
  // token may still be good.
  bool stored = false;
  if (!answered || response.httpStatus != 200) {
    webLogPrintf(context.logCallback, context.logUser, 1, WEB_CP_1251,
                 "%s: no token (curl %d, HTTP status %ld), the old one is kept", kName, response.curlResult,
                 response.httpStatus);
  } else {
    // Trimmed before the check, which refuses blanks and line breaks: "abc\n" would fail as it
    // stands but passes as "abc".
    const std::string token = trimmed(response.body);
    if (!isUsableSivracatalogToken(token)) {
      webLogPrintf(context.logCallback, context.logUser, 1, WEB_CP_1251,
                   "%s: the answer of %zu bytes is no token, the old one is kept", kName, response.body.size());
    } else {
      context.token = token;
      // True means the token was replaced by this call; after false the context may still hold an
      // older one.
      stored = true;
      webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: token of %zu characters", kName,
                   token.size());
    }
  }
  webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: exit", kName);
  return stored;
}

bool SivracatalogDoYoutube(SivracatalogApiContext& context, std::vector<YoutubeAudioFormat>& formats,
                           unsigned& chosen)
{
  // Both outputs are reset first, so an early exit leaves no earlier list behind. Since 0 is also
  // a valid index, only the return value tells whether something was chosen.
  chosen = 0;
  formats.clear();
  // The context is to come without a handle; one left over would be overwritten and lost.
  context.releaseHandle();
  webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251,
               "Enter SivracatalogDoYoutube: link retrieval flow. %s", redact_url(context.pageUrl).c_str());
  WebPageRequest serviceRequest;
  // Set once on the request that is reused for the link and the exchanges. The token request and
  // the proxied requests build their own WebPageRequest and do not carry this header.
  serviceRequest.headers.push_back(sivracatalogVersionHeader());
  webLogPrintf(context.logCallback, context.logUser, 6, WEB_CP_1251, "Link: '%s'", redact_url(context.pageUrl).c_str());
  if (!GetWebPageExCurlInit(context)) {
    webLogPrintf(context.logCallback, context.logUser, 1, WEB_CP_1251,
                 "%s: GetWebPageExCurlInit error for sivracatalog", kTag);
    context.releaseHandle();
    return false;
  }
  // A token already in the context is used without asking again. Otherwise it is fetched on the
  // handle opened above, and failing to get one ends the retrieval.
  if (context.token.empty()) {
    webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "Token request on Sivracatalog.");
    if (!GetSivracatalogToken(context)) {
      context.releaseHandle();
      return false;
    }
  }
  const std::string linkUrl = sivracatalogLinkUrl(context.token, context.pageUrl);
  if (context.verbose) {
    webLogPrintf(context.logCallback, context.logUser, 5, WEB_CP_1251, "Token of %zu characters",
                 context.token.size());
    // Cutting after the last slash logs the encoded page address without the token before it.
    webLogPrintf(context.logCallback, context.logUser, 5, WEB_CP_1251, "Link encoded as %s",
                 linkUrl.substr(linkUrl.rfind('/') + 1).c_str());
  }
  // The token stays out of this line: it reaches the debug output as well.
  webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "Request to Sivracatalog %s",
               sivracatalogLinkUrl("***", context.pageUrl).c_str());
  serviceRequest.PageUrl = linkUrl;
  WebPageResponse firstResponse;
  if (!GetWebPageEx(context, serviceRequest, false, firstResponse, kRequestTimeout)) {
    context.releaseHandle();
    return false;
  }
  if (context.verbose) {
    webLogPrintf(context.logCallback, context.logUser, 5, WEB_CP_UTF8, "Server responded: '%s'",
                 webLogCut(firstResponse.body, kBodyLogLimit, WEB_CP_UTF8).c_str());
  }
  // The requests the service asks for go to hosts it names: they get a handle of their own
  // whose cookies live in memory for this exchange only, never the device's cookie file.
  SivracatalogApiContext helper(context);
  // The handle belongs to the context. Clearing it in the copy before the init makes the two
  // releases at the end act on two different handles.
  helper.curl_handle = nullptr;
  if (!GetWebPageExCurlInit(helper, eWebCookiesMemory)) {
    webLogPrintf(context.logCallback, context.logUser, 1, WEB_CP_1251,
                 "%s: GetWebPageExCurlInit error for sivracatalog", kTag);
    context.releaseHandle();
    return false;
  }
  // The first reply is a bare address, not JSON. A line break after it would otherwise become part
  // of the URL of the first exchange.
  serviceRequest.PageUrl = trimmed(firstResponse.body);
  const bool result = runExchanges(context, helper, serviceRequest, formats, chosen);
  // runExchanges returns from several places without any cleanup, so both handles are released
  // here whatever its result.
  helper.releaseHandle();
  context.releaseHandle();
  webLogPrintf(context.logCallback, context.logUser, 7, WEB_CP_1251, "%s: exit", kTag);
  return result;
}
