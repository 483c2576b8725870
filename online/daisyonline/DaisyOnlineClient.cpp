/*
 * Turns each library operation into one SOAP exchange: the arguments are XML-escaped into an
 * envelope, posted over the client's single curl handle, and the XML of the answer is checked for
 * a "true" result or parsed into records. The handle is reset before each post, so the options are
 * set afresh every time, and the session cookie passes from one request to the next through the
 * cookie file. A failed transfer comes back as an empty string, which the operations report as
 * false or as no value. Several of them also store the fault of a refused request for the caller
 * to read.
 */
#include "online/daisyonline/DaisyOnlineClient.h"

#include "app/bridge/cBoardCtl.h"
#include "app/text/xml_text.h"
#include "app/win32any/io_path.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/web_helpers.h"
#include "online/daisyonline/daisy_online_answers.h"
#include "online/daisyonline/daisy_online_envelopes.h"
#include "sound/bassio/curl_safe.h"

#include <libxml/parser.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kClientTag = "DaisyOnlineWebClient";
constexpr const char* kWaitingSound = "/Internal Card/bin/internet_packets2.mp3";

struct sResponse {
  std::string body;
  bool refused = false;
};

// libcurl may deliver one body in many pieces, so each is appended. Returning fewer bytes than
// were offered makes libcurl abort with a write error, and the caller then drops what has been
// collected.
size_t appendResponseData(char* data, size_t size, size_t count, void* user)
{
  auto& response = *static_cast<sResponse*>(user);
  const size_t bytes = size * count;
  // An answer beyond the web client's limit is no SOAP answer this device can hold.
  if (response.body.size() + bytes > WEB_BODY_LIMIT) {
    std::printf("not enough memory (realloc returned NULL)\n");
    response.refused = true;
    return 0;
  }
  response.body.append(data, bytes);
  return bytes;
}

// One POST of the envelope; the body as received, empty on a failed transfer.
std::string daisyOnlineWebClient(const std::string& serverUrl, CURL* handle, const char* soapAction,
                                 const std::string& envelope, bool quiet)
{
  // A handle that could not be created thus looks like a failed transfer to the callers.
  if (handle == nullptr) return std::string();
  // The reset must precede all other options, since it clears them. It keeps open connections and
  // cookies, so a following request can reuse the connection.
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_URL, serverUrl.c_str());
  set_best_cipherset(handle, serverUrl.c_str());
  sResponse response;
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendResponseData);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  // Peers stay verified: the session cookie and the password travel in these requests.
  curl_set_safe_options(handle);
  // libcurl keeps just a pointer to the posted text, so the envelope must live until the transfer
  // ends; the caller's string does. The explicit size spares libcurl from measuring it.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, envelope.c_str());

  char actionLine[256];
  // The longest action used here, "/setReadingSystemAttributes", has 27 characters and the prefix
  // 12, so the line fits well within the 256 bytes. curl_slist_append copies the text, which lets
  // the buffer and the temporary below go early.
  std::snprintf(actionLine, sizeof actionLine, "SOAPAction: %s", soapAction);
  curl_slist* headers = curl_slist_append(nullptr, actionLine);
  std::string serial;
  // The serial number is optional: when it cannot be read or is empty, the request goes out
  // without that header.
  if (cBoardCtl::GetShortSerialNumber(serial) == 1 && !serial.empty()) {
    headers = curl_slist_append(headers, ("player-sn: " + serial).c_str());
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);

  std::string cookieFile;
  // The same file is read before the request and written after it. If the path cannot be mapped,
  // neither cookie option is set and no stored session is sent.
  if (io_host_path(DAISY_ONLINE_COOKIE_FILE, cookieFile)) {
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, cookieFile.c_str());
    curl_easy_setopt(handle, CURLOPT_COOKIEJAR, cookieFile.c_str());
  }

  CURLcode code;
  if (quiet) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    code = SivracatalogEasyPerform(kClientTag, handle, true, webLogToProgram, nullptr);
    curlLogTlsInfo(handle, code, kClientTag);
  } else {
    code = perform_ex_with_sound(kClientTag, handle, kWaitingSound, webFileStopCheck, nullptr);
  }
  // The jar is written when the handle lets go of its cookies; the next request reloads it.
  curl_easy_setopt(handle, CURLOPT_COOKIELIST, "FLUSH");
  // libcurl keeps the names of files to read cookies from until the handle ends, and the next
  // request's reset forgets the list without freeing it: it is dropped here, the cookies being
  // in the jar now.
  curl_easy_setopt(handle, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
  // The handle outlives this call and holds only a pointer to the list, so the option is cleared
  // before the list is freed.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  // A transfer that breaks off midway also ends here: the part already received is dropped, so no
  // truncated XML reaches the parsers.
  if (code != CURLE_OK) {
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
    return std::string();
  }
  std::printf("%lu bytes retrieved\n", static_cast<unsigned long>(response.body.size()));
  // The move is needed because a member of a local is not moved implicitly on return; without it
  // the whole body would be copied.
  return std::move(response.body);
}

}  // namespace

// The handle is made from the member, not from the parameter, which has been moved from by then.
// This relies on m_serverUrl being declared before m_handle, as members are initialised in
// declaration order.
DaisyOnlineClient::DaisyOnlineClient(std::string serverUrl)
    : m_serverUrl(std::move(serverUrl)),
      m_handle(curlEasyInitEx(m_serverUrl.c_str(), 0, nullptr, true, nullptr, nullptr))
{
  // The answers are parsed with libxml2, which other threads of the program use as well.
  xmlInitParser();
}

DaisyOnlineClient::~DaisyOnlineClient()
{
  if (m_handle != nullptr) curl_easy_cleanup(m_handle);
}

std::string DaisyOnlineClient::call(const char* soapAction, const std::string& envelope, bool quiet)
{
  return daisyAnswerXml(daisyOnlineWebClient(m_serverUrl, m_handle, soapAction, envelope, quiet));
}

// Replaces all three fault fields together, so they describe the same answer. The leading ::
// selects the free function, which this method's name would otherwise hide.
void DaisyOnlineClient::readFault(const std::string& response)
{
  const DaisyFaultInfo fault = ::readFault(response);
  m_faultCode = fault.code;
  m_faultString = fault.string;
  m_faultKind = fault.kind;
}

// Stops at the first failing step. Just the log-on step reads a fault, so after a failure of the
// later two the fault accessors still hold whatever was read before.
bool DaisyOnlineClient::initDaisyOnline(const std::string& userName, const std::string& password, bool quiet)
{
  if (!logOn(userName, password, quiet)) {
    std::printf("logOn() failed!\n");
    return false;
  }
  if (!getServiceAttributes(quiet)) {
    std::printf("getServiceAttributes() failed!\n");
    return false;
  }
  if (!setReadingSystemAttributes(quiet)) {
    std::printf("setReadingSystemAttributes() failed!\n");
    return false;
  }
  std::printf("initDaisyOnline OK!\n");
  return true;
}

bool DaisyOnlineClient::logOn(const std::string& userName, const std::string& password, bool quiet)
{
  // Escaping keeps a name or password containing & or < from breaking the envelope. The c_str()
  // pointers are valid because the escaped temporaries live until the whole statement ends.
  const std::string response =
      call("/logOn", formatEnvelope(daisy_envelope::kLogOn, xml_escaped(userName).c_str(), xml_escaped(password).c_str()),
           quiet);
  // Anything but a true result, an empty answer included, goes to the fault reading and gives
  // false.
  if (isResultTrue(response, "/SoapEnv:Envelope/SoapEnv:Body/do:logOnResponse/do:logOnResult/text()")) return true;
  readFault(response);
  return false;
}

bool DaisyOnlineClient::logOff(bool quiet)
{
  const std::string response = call("/logOff", formatEnvelope(daisy_envelope::kLogOff), quiet);
  if (isResultTrue(response, "/SoapEnv:Envelope/SoapEnv:Body/do:logOffResponse/do:logOffResult/text()")) return true;
  readFault(response);
  return false;
}

// A fault is an answer too, so it does not stop initDaisyOnline here.
bool DaisyOnlineClient::getServiceAttributes(bool quiet)
{
  return !call("/getServiceAttributes", formatEnvelope(daisy_envelope::kGetServiceAttributes), quiet).empty();
}

// A refusal gives false without touching the stored fault, unlike in logOn and logOff.
bool DaisyOnlineClient::setReadingSystemAttributes(bool quiet)
{
  const std::string response =
      call("/setReadingSystemAttributes", formatEnvelope(daisy_envelope::kSetReadingSystemAttributes), quiet);
  return isResultTrue(
      response,
      "/SoapEnv:Envelope/SoapEnv:Body/do:setReadingSystemAttributesResponse/do:setReadingSystemAttributesResult/text()");
}

// The content id is the first member of a TextTriple from getContentList. The fault is stored on
// refusal, so a caller can look at faultKind() to learn why.
bool DaisyOnlineClient::issueContent(const std::string& contentId, bool quiet)
{
  const std::string response =
      call("/issueContent", formatEnvelope(daisy_envelope::kIssueContent, xml_escaped(contentId).c_str()), quiet);
  if (isResultTrue(response, "/SoapEnv:Envelope/SoapEnv:Body/do:issueContentResponse/do:issueContentResult/text()")) {
    return true;
  }
  readFault(response);
  return false;
}

bool DaisyOnlineClient::returnContent(const std::string& contentId, bool quiet)
{
  const std::string response =
      call("/returnContent", formatEnvelope(daisy_envelope::kReturnContent, xml_escaped(contentId).c_str()), quiet);
  if (isResultTrue(response,
                   "/SoapEnv:Envelope/SoapEnv:Body/do:returnContentResponse/do:returnContentResult/text()")) {
    return true;
  }
  readFault(response);
  return false;
}

std::optional<DaisyContentMetadata> DaisyOnlineClient::getContentMetadata(const std::string& contentId, bool quiet)
{
  const std::string response = call(
      "/getContentMetadata", formatEnvelope(daisy_envelope::kGetContentMetadata, xml_escaped(contentId).c_str()), quiet);
  // The check tells a failed transfer from a book whose fields are merely empty. No fault is read
  // on this path, so the accessors keep older values.
  if (response.empty()) return std::nullopt;
  return parseContentMetadata(response);
}

std::optional<std::vector<DaisyContentResource>> DaisyOnlineClient::getContentResources(const std::string& contentId,
                                                                                         bool quiet)
{
  const std::string response = call(
      "/getContentResources", formatEnvelope(daisy_envelope::kGetContentResources, xml_escaped(contentId).c_str()), quiet);
  if (response.empty()) return std::nullopt;
  return parseContentResources(response);
}

std::optional<std::vector<TextTriple>> DaisyOnlineClient::getContentList(const std::string& listId, int firstItem,
                                                                          int lastItem, bool quiet)
{
  // The two item numbers go into the envelope unchecked; 0 and -1 ask for the whole list.
  const std::string response = call(
      "/getContentList",
      formatEnvelope(daisy_envelope::kGetContentList, xml_escaped(listId).c_str(), firstItem, lastItem), quiet);
  return parseContentList(response);
}

// Picks one of two envelopes: with data, the value is left out altogether; without it, the value
// goes out even when empty, as for the opening question "default".
std::optional<DaisyQuestionList> DaisyOnlineClient::getQuestions(const std::string& questionId,
                                                                 const std::string& value, const std::string& data,
                                                                 bool quiet)
{
  std::string envelope;
  if (!data.empty()) {
    envelope = formatEnvelope(daisy_envelope::kGetQuestionsData, xml_escaped(questionId).c_str(), xml_escaped(data).c_str());
  } else {
    // Typed and spoken searches are one question to the service.
    const std::string sent = value == "search_keyboard_input" ? "search" : value;
    envelope = formatEnvelope(daisy_envelope::kGetQuestionsValue, xml_escaped(questionId).c_str(), xml_escaped(sent).c_str());
  }
  const std::string response = call("/getQuestions", envelope, quiet);
  std::optional<DaisyQuestionList> questions = parseQuestions(response);
  // An answer can be readable XML and still hold no question, as a fault does, so both cases read
  // the fault. The caller can then tell them apart: no value for an unreadable answer, an empty
  // list for one without questions.
  if (!questions || questions->empty()) readFault(response);
  return questions;
}
