/*
 * Plays a DAISY Online library over the web server it owns: SOAP calls come in at one service
 * path, while the books' files are served as plain downloads beside it. A call goes through
 * answer(), which parses the envelope, checks its form, uses up a scripted answer if one is queued
 * and otherwise lets operate() work on the state. That state is shared between the test's thread
 * and the server's handler under one mutex, and it outlives a stop and restart. A device must log
 * on first, since the other operations need the session cookie. Audio comes from ffmpeg tones, so
 * adding a book with fragments depends on that program.
 */
#include "testsupport/cFakeDaisyOnlineServer.h"

#include "testsupport/fake_web_text.h"
#include "testsupport/run_program.h"
#include "app/text/xml_text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>

#include <unistd.h>

namespace {

// The service path serves both to register the handler and to build serviceUrl(). The SOAP and
// DAISY namespaces are also compared as exact strings with what the device sends, so a changed
// character makes its calls unrecognised.
constexpr const char* kServicePath = "/DaisyOnline/service";
constexpr const char* kSoapNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kDaisyNs = "http://www.daisy.org/ns/daisy-online/";
constexpr const char* kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr const char* kCookieName = "DOSESSION";

// ffmpeg's tones, made once per process for each length and pitch: a test suite asks for the
// same few many times.
std::string makeTone(const std::string& folder, int seconds, int hz)
{
  static std::mutex lock;
  static std::map<std::pair<int, int>, std::string> made;
  static std::atomic<int> counter{0};
  {
    // The lock covers the lookup but not the ffmpeg run below. Two threads may therefore make the
    // same tone at once; each writes its own file and the later result replaces the earlier in the
    // map.
    std::lock_guard guard(lock);
    auto found = made.find({seconds, hz});
    if (found != made.end()) return found->second;
  }
  // The process id separates test programs running side by side in one folder, and the counter
  // separates tones within a process.
  const std::string file = folder + "/daisy-tone-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".mp3";
  std::string body;
  if (runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "sine=frequency=" + std::to_string(hz) + ":duration=" + std::to_string(seconds) +
                      ":sample_rate=22050",
                  "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k", "-f", "mp3", file})) {
    body = fakeFileBytes(file);
  }
  std::filesystem::remove(file);
  // An empty body means ffmpeg failed or wrote nothing. It is not remembered, so the next request
  // for that tone tries again.
  if (!body.empty()) {
    std::lock_guard guard(lock);
    made[{seconds, hz}] = body;
  }
  return body;
}

// One downloadable file of a book. The path is the server's, such as "/books/b1/fragment1.mp3",
// while localUri is the name inside the book, "fragment1.mp3".
struct sFile {
  std::string path;
  std::string localUri;
  std::string mimeType;
  std::string body;
};

// A book with its bodies ready to serve. The audio fragments come first in `files`, which lets
// fragment() find number n at index n - 1. An empty audioTitlePath means the book has no spoken
// title.
struct sBookState {
  cFakeDaisyOnlineServer::Book book;
  std::vector<sFile> files;  // in resource list order
  std::string audioTitlePath;
  std::string audioTitleBody;
};

// A scripted answer of one call: a fault, or a raw body.
struct sScripted {
  // Chooses which of the two other members counts: faultValue when true, raw when false.
  bool fault = false;
  cFakeDaisyOnlineServer::Fault faultValue;
  std::string raw;
};

// Returns the node itself if it is an element, otherwise the next sibling that is one, so
// whitespace between tags is skipped. To move on, callers must pass `next`, or they get the same
// element again.
const xmlNode* firstElement(const xmlNode* node)
{
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) return node;
  }
  return nullptr;
}

// Compares the local name only; where the namespace matters the caller checks it separately.
bool named(const xmlNode* node, const char* localName)
{
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

// The first element of that local name below `parent`, at any depth.
const xmlNode* find(const xmlNode* parent, const char* localName)
{
  // Searches depth first, so a match nested in an earlier child wins over a later direct child. A
  // null parent gives null, which lets lookups be chained without checks between them.
  for (const xmlNode* child = parent ? parent->children : nullptr; child != nullptr; child = child->next) {
    if (named(child, localName)) return child;
    if (const xmlNode* deeper = find(child, localName)) return deeper;
  }
  return nullptr;
}

std::string content(const xmlNode* node)
{
  if (node == nullptr) return std::string();
  // libxml2 returns an allocated copy holding the text of all descendants, which has to be
  // released with xmlFree after it is copied into the string.
  xmlChar* value = xmlNodeGetContent(node);
  std::string out = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return out;
}

// A missing node, a missing attribute and an empty attribute all give an empty string, so callers
// cannot tell them apart.
std::string attribute(const xmlNode* node, const char* name)
{
  if (node == nullptr) return std::string();
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string out = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return out;
}

// Bytes outside A to Z stay as they are. UTF-8 text is not damaged, but Cyrillic titles, for
// example, are matched with their case.
std::string lowerAscii(std::string text)
{
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// SOAP clients usually send the SOAPAction value in double quotes: "/logOn" with its quotes
// becomes /logOn. A value without a pair of quotes is returned unchanged.
std::string unquoted(std::string action)
{
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"') action = action.substr(1, action.size() - 2);
  return action;
}

// The default namespace set here also covers the elements in `inner`, and the dc prefix is
// declared for the metadata. `inner` goes in as markup, so callers escape the texts they put into
// it.
std::string response(const std::string& operation, const std::string& inner)
{
  return cFakeDaisyOnlineServer::envelope("<" + operation + "Response xmlns=\"" + kDaisyNs + "\" xmlns:dc=\"" + kDcNs +
                                          "\">" + inner + "</" + operation + "Response>");
}

// For logOn and true this gives a logOnResponse element holding logOnResult with the text "true".
std::string booleanResponse(const std::string& operation, bool value)
{
  return response(operation, "<" + operation + "Result>" + (value ? "true" : "false") + "</" + operation + "Result>");
}

}  // namespace

// Everything the handler and the test's thread share. answer() takes the lock, and operate(),
// contentList() and book() rely on their caller holding it; the mutex is not recursive, so they
// must not take it themselves.
struct cFakeDaisyOnlineServer::sState {
  mutable std::mutex lock;
  std::string folder;
  std::string base;  // scheme, host and port while running
  std::string user = "reader";
  std::string password = "secret";
  // Only one session exists at a time: a new log on replaces it, and the earlier cookie then stops
  // matching. Empty means nobody is logged on.
  std::string session;
  int sessions = 0;
  std::vector<sBookState> books;
  std::vector<std::string> issued;
  // Lists set by the test, by list id. They are looked up before the built-in ones, so one named
  // "issued" or "new_books" hides the real list.
  std::map<std::string, std::vector<std::string>> lists;
  std::vector<std::string> searchTypes{"TEXT_ALPHANUMERIC"};
  // Unset, a spoken search finds every book. Set to an empty list, it finds none, which is why
  // this is an optional and not a plain vector.
  std::optional<std::vector<std::string>> spokenResult;
  std::vector<std::string> searchResults;
  std::string lastSearchText;
  std::string lastSearchData;
  // Keyed by question id and the value answered; a spoken answer has the value "#data" in place of
  // its audio.
  std::map<std::pair<std::string, std::string>, std::string> questions;
  std::map<std::string, std::deque<sScripted>> scripted;
  std::set<std::string> refused;
  std::vector<Call> calls;
  bool keepAlive = false;

  // With duplicate ids the first book added wins. The pointer refers into the vector, so it holds
  // only while the lock is kept and no book is added.
  const sBookState* book(const std::string& id) const
  {
    for (const sBookState& state : books) {
      if (state.book.id == id) return &state;
    }
    return nullptr;
  }

  cFakeHttpServer::Answer answer(const cFakeHttpServer::Request& request);
  std::string operate(const std::string& operation, const xmlNode* element, Call& call,
                      cFakeHttpServer::HeaderList& headers, int& status);
  std::string contentList(const std::string& id, const std::vector<std::string>& ids, int first, int last) const;
  std::string questionsAnswer(const std::string& inner) const
  {
    return response("getQuestions", "<questions>" + inner + "</questions>");
  }
};

// The body is inserted as it stands and must already be well-formed, escaped XML.
std::string cFakeDaisyOnlineServer::envelope(const std::string& bodyInnerXml)
{
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"") + kSoapNs +
         "\"><s:Body>" + bodyInnerXml + "</s:Body></s:Envelope>";
}

// Each detail becomes an empty element of that name in the DAISY namespace, so it has to be a
// valid element name. Without details the detail element is left out altogether.
std::string cFakeDaisyOnlineServer::faultEnvelope(const Fault& fault)
{
  std::string details;
  for (const std::string& detail : fault.details) details += "<" + detail + " xmlns=\"" + kDaisyNs + "\"/>";
  return envelope("<s:Fault><faultcode>" + xml_escaped(fault.code) + "</faultcode><faultstring>" +
                  xml_escaped(fault.string) + "</faultstring>" + (details.empty() ? "" : "<detail>" + details + "</detail>") +
                  "</s:Fault>");
}

// `first` and `last` are zero-based and inclusive, and a negative `last` means up to the end. With
// 5 ids, first 2 and last 9 the items are 2 to 4, while totalItems stays 5. Ids with no book
// behind them are skipped but still counted in the total.
std::string cFakeDaisyOnlineServer::sState::contentList(const std::string& id, const std::vector<std::string>& ids,
                                                        int first, int last) const
{
  const int total = static_cast<int>(ids.size());
  const int from = std::max(first, 0);
  const int to = last < 0 ? total - 1 : std::min(last, total - 1);
  std::string items;
  for (int i = from; i <= to; ++i) {
    const sBookState* state = book(ids[static_cast<size_t>(i)]);
    if (state == nullptr) continue;
    std::string audio;
    if (!state->audioTitlePath.empty()) {
      audio = "<audio uri=\"" + xml_escaped(base + state->audioTitlePath) + "\"/>";
    }
    items += "<contentItem id=\"" + xml_escaped(state->book.id) + "\"><label xml:lang=\"" +
             xml_escaped(state->book.language) + "\"><text>" + xml_escaped(state->book.title) + "</text>" + audio +
             "</label></contentItem>";
  }
  return response("getContentList", "<contentList id=\"" + xml_escaped(id) + "\" totalItems=\"" +
                                        std::to_string(total) + "\">" + items + "</contentList>");
}

// Returns the answer's envelope and changes `status` only for a fault. `element` is the
// operation's element in the request, whose parameters are found by local name at any depth.
std::string cFakeDaisyOnlineServer::sState::operate(const std::string& operation, const xmlNode* element, Call& call,
                                                    cFakeHttpServer::HeaderList& headers, int& status)
{
  auto fault = [&](const char* code, const std::string& text, const char* detail) {
    status = 500;
    return faultEnvelope({code, text, {detail}});
  };
  // Handled ahead of the session check, because a device has no session yet when it logs on. Wrong
  // credentials are answered with false rather than a fault, and leave a running session in place.
  if (operation == "logOn") {
    const bool ok = content(find(element, "username")) == user && content(find(element, "password")) == password;
    if (ok) {
      static std::mt19937 random{std::random_device{}()};
      // The running number makes each session of this state distinct, as in "s1x" and "s2x"
      // followed by a random number, so a cookie from before a new log on is not taken for the
      // current one.
      session = "s" + std::to_string(++sessions) + "x" + std::to_string(random());
      headers.emplace_back("Set-Cookie", std::string(kCookieName) + "=" + session + "; Path=/; HttpOnly");
    }
    return booleanResponse(operation, ok);
  }
  if (!call.withSession) return fault("s:Client", "no active session", "noActiveSessionFault");
  if (operation == "logOff") {
    session.clear();
    return booleanResponse(operation, true);
  }
  if (operation == "getServiceAttributes") {
    return response(operation,
                    "<serviceAttributes><serviceProvider id=\"fake-library\"/><service id=\"fake-daisy-online\"/>"
                    "<supportedContentSelectionMethods><method>OUT_OF_BAND</method><method>BROWSE</method>"
                    "</supportedContentSelectionMethods><supportsServerSideBack>false</supportsServerSideBack>"
                    "<supportsSearch>true</supportsSearch><supportedUplinkAudioCodecs/>"
                    "<supportsAudioLabels>true</supportsAudioLabels><supportedOptionalOperations>"
                    "<operation>SERVICE_ANNOUNCEMENTS</operation></supportedOptionalOperations></serviceAttributes>");
  }
  if (operation == "setReadingSystemAttributes") {
    // Only the presence of the attributes element decides the result; its contents are not kept.
    return booleanResponse(operation, find(element, "readingSystemAttributes") != nullptr);
  }
  if (operation == "getQuestions") {
    const xmlNode* userResponse = find(element, "userResponse");
    const std::string questionId = attribute(userResponse, "questionID");
    const xmlNode* dataNode = find(userResponse, "data");
    const std::string data = content(dataNode);
    // The presence of a data element, even an empty one, marks a spoken answer. The marker "#data"
    // then replaces the value so that the test can script spoken answers without knowing the
    // audio.
    const std::string value = dataNode != nullptr ? "#data" : attribute(userResponse, "value");
    // The test's own questions come first and can replace any built-in step of the menu, including
    // the root one.
    if (auto custom = questions.find({questionId, value}); custom != questions.end()) {
      if (dataNode != nullptr) lastSearchData = data;
      return questionsAnswer(custom->second);
    }
    if (questionId == "default") {
      return questionsAnswer(
          "<multipleChoiceQuestion id=\"root\" allowMultipleSelections=\"false\"><label><text>Главное меню</text>"
          "</label><choices><choice id=\"search\"><label><text>поиск книг</text></label></choice>"
          "<choice id=\"new_books\"><label><text>Новые поступления</text></label></choice></choices>"
          "</multipleChoiceQuestion>");
    }
    if (questionId == "root" && value == "search") {
      std::string types;
      for (const std::string& type : searchTypes) types += "<input type=\"" + xml_escaped(type) + "\"/>";
      return questionsAnswer("<inputQuestion id=\"search_query\"><inputTypes>" + types +
                             "</inputTypes><label><text>Назовите автора или название</text></label></inputQuestion>");
    }
    if (questionId == "root" && value == "new_books") return questionsAnswer("<contentListRef>new_books</contentListRef>");
    if (questionId == "search_query") {
      // The search runs now and its ids are kept for the later getContentList call on
      // "search_results". Each new search replaces them.
      searchResults.clear();
      if (dataNode != nullptr) {
        lastSearchData = data;
        if (spokenResult) {
          searchResults = *spokenResult;
        } else {
          for (const sBookState& state : books) searchResults.push_back(state.book.id);
        }
      } else {
        lastSearchText = value;
        const std::string wanted = lowerAscii(value);
        for (const sBookState& state : books) {
          // A title matches when it contains the wanted text anywhere. An empty query is contained
          // in every title and so finds all books.
          if (lowerAscii(state.book.title).find(wanted) != std::string::npos) searchResults.push_back(state.book.id);
        }
      }
      return questionsAnswer("<contentListRef>search_results</contentListRef>");
    }
    return fault("s:Client", "unknown question", "invalidParameterFault");
  }
  if (operation == "getContentList") {
    const std::string id = content(find(element, "id"));
    // atoi gives 0 for a missing or non-numeric element. A request without lastItem therefore asks
    // for the range up to item 0, not for the whole list; that needs a negative number.
    const int first = std::atoi(content(find(element, "firstItem")).c_str());
    const int last = std::atoi(content(find(element, "lastItem")).c_str());
    if (auto custom = lists.find(id); custom != lists.end()) return contentList(id, custom->second, first, last);
    if (id == "issued") return contentList(id, issued, first, last);
    if (id == "search_results") return contentList(id, searchResults, first, last);
    if (id == "new_books") {
      std::vector<std::string> all;
      for (const sBookState& state : books) all.push_back(state.book.id);
      return contentList(id, all, first, last);
    }
    return fault("s:Client", "unknown content list", "invalidParameterFault");
  }
  const std::string contentId = content(find(element, "contentID"));
  const sBookState* state = book(contentId);
  // Tested before the book lookup is judged, so an unknown operation is reported as unsupported
  // and not as unknown content.
  if (operation != "getContentMetadata" && operation != "getContentResources" && operation != "issueContent" &&
      operation != "returnContent") {
    return fault("s:Client", "operation not supported", "operationNotSupportedFault");
  }
  if (state == nullptr) return fault("s:Client", "unknown content", "invalidParameterFault");
  if (operation == "getContentMetadata") {
    // The sum covers the resource files only. The spoken title is served outside them and does not
    // count, which agrees with bookSize().
    size_t size = 0;
    for (const sFile& file : state->files) size += file.body.size();
    const Book& book = state->book;
    std::string audio;
    if (!state->audioTitlePath.empty()) {
      audio = "<meta name=\"audio_title\" content=\"" + xml_escaped(base + state->audioTitlePath) + "\"/>";
    }
    return response(operation, "<contentMetadata requiresReturn=\"true\"><metadata><dc:title>" +
                                   xml_escaped(book.title) + "</dc:title><dc:identifier>" + xml_escaped(book.id) +
                                   "</dc:identifier><dc:format>Daisy 2.02</dc:format><dc:language>" +
                                   xml_escaped(book.language) + "</dc:language><dc:description>" +
                                   xml_escaped(book.description) + "</dc:description><narrator>" +
                                   xml_escaped(book.narrator) + "</narrator><size>" + std::to_string(size) +
                                   "</size>" + audio + "</metadata></contentMetadata>");
  }
  if (operation == "getContentResources") {
    std::string resources;
    for (const sFile& file : state->files) {
      // Resource addresses are absolute, built from the base of the running server. Size and
      // localURI are each left out when the book's flag is off, so tests can see how a device
      // copes without them.
      resources += "<resource uri=\"" + xml_escaped(base + file.path) + "\" mimeType=\"" + xml_escaped(file.mimeType) +
                   "\"";
      if (state->book.sizes) resources += " size=\"" + std::to_string(file.body.size()) + "\"";
      if (state->book.localUris) resources += " localURI=\"" + xml_escaped(file.localUri) + "\"";
      resources += "/>";
    }
    return response(operation, "<resources lastModifiedDate=\"2026-01-01T00:00:00Z\">" + resources + "</resources>");
  }
  // Only issueContent and returnContent reach this point, so refusing another operation has no
  // effect. The refusal is an ordinary false result and leaves the issued list unchanged.
  if (refused.count(operation) != 0) return booleanResponse(operation, false);
  const bool isIssued = std::find(issued.begin(), issued.end(), contentId) != issued.end();
  if (operation == "issueContent") {
    // Issuing a book again succeeds without a second entry in the list.
    if (!isIssued) issued.push_back(contentId);
    return booleanResponse(operation, true);
  }
  // returnContent
  if (!isIssued) return fault("s:Client", "content not issued", "invalidParameterFault");
  // The check above guarantees that find succeeds, as erasing the end iterator would be undefined.
  // One entry goes; if setIssued() listed the id twice, the other remains.
  issued.erase(std::find(issued.begin(), issued.end(), contentId));
  return booleanResponse(operation, true);
}

cFakeHttpServer::Answer cFakeDaisyOnlineServer::sState::answer(const cFakeHttpServer::Request& request)
{
  cFakeHttpServer::Answer out;
  out.contentType = "text/xml; charset=utf-8";
  Call call;
  call.soapAction = request.header("SOAPAction");
  call.body = request.body;
  call.cookie = request.header("Cookie");
  call.playerSn = request.header("player-sn");
  call.contentType = request.header("Content-Type");

  // Malformed XML gives a null document, which ends below as a call without an operation. NONET
  // keeps the parser off the network, and the other flags stop it from printing errors.
  xmlDocPtr doc = xmlReadMemory(request.body.data(), static_cast<int>(request.body.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  const xmlNode* body = nullptr;
  // Only an Envelope in the SOAP 1.1 namespace is accepted; any other root leaves `body` null.
  if (root != nullptr && named(root, "Envelope") && root->ns && std::strcmp(reinterpret_cast<const char*>(root->ns->href), kSoapNs) == 0) {
    for (const xmlNode* child = firstElement(root->children); child != nullptr; child = firstElement(child->next)) {
      if (named(child, "Body")) body = child;
    }
  }
  const xmlNode* element = body ? firstElement(body->children) : nullptr;
  // An element outside the DAISY namespace leaves the operation name empty, even if its local name
  // is a known one.
  if (element != nullptr && element->ns && std::strcmp(reinterpret_cast<const char*>(element->ns->href), kDaisyNs) == 0) {
    call.operation = reinterpret_cast<const char*>(element->name);
  }

  // The request is parsed before the lock is taken; from here to the return the state is read and
  // changed as one step.
  std::lock_guard guard(lock);
  const std::string cookie = std::string(kCookieName) + "=" + session;
  // Without a session the text looked for would be just "DOSESSION=", which any old session cookie
  // contains, so the empty case has to be ruled out first.
  call.withSession = !session.empty() && call.cookie.find(cookie) != std::string::npos;
  // The form of the call is checked before the script, so a malformed call does not use up a
  // queued answer. The script in turn comes before operate(), so it applies with or without a
  // session and the scripted call changes no books, lists or session.
  if (call.operation.empty()) {
    out.status = 500;
    out.body = faultEnvelope({"s:Client", "no DAISY Online operation in the body", {"invalidOperationFault"}});
  } else if (unquoted(call.soapAction) != "/" + call.operation) {
    out.status = 500;
    out.body = faultEnvelope({"s:Client", "SOAPAction does not name the operation", {"invalidOperationFault"}});
  } else if (auto found = scripted.find(call.operation); found != scripted.end() && !found->second.empty()) {
    // Copied, because pop_front destroys the element that front() refers to.
    const sScripted next = found->second.front();
    found->second.pop_front();
    if (next.fault) {
      out.status = 500;
      out.body = faultEnvelope(next.faultValue);
    } else {
      out.body = next.raw;
    }
  } else {
    out.body = operate(call.operation, element, call, out.headers, out.status);
  }
  // This header asks the device to open a new connection for its next call. It is added to faults
  // and scripted answers as well.
  if (!keepAlive) out.headers.emplace_back("Connection", "close");
  // Calls are recorded whatever the outcome, and only after operate() has finished with the object
  // being moved.
  calls.push_back(std::move(call));
  // `element` points into this document, so it may be freed only once the operation has been
  // carried out.
  if (doc) xmlFreeDoc(doc);
  return out;
}

cFakeDaisyOnlineServer::cFakeDaisyOnlineServer(const std::string& folder) : m_state(std::make_shared<sState>())
{
  // The server's thread parses envelopes while the test's thread parses answers.
  xmlInitParser();
  m_state->folder = folder;
  m_ownCa = std::make_unique<cFakeHttpCa>(folder);
  // If the certificates could not be made, the file names stay empty and start() returns false.
  if (m_ownCa->ok()) {
    m_certFile = m_ownCa->certFile();
    m_keyFile = m_ownCa->keyFile();
    m_caFile = m_ownCa->caFile();
  }
}

// Borrows an existing authority, so several servers can be trusted through one CA file. m_ownCa
// stays null here.
cFakeDaisyOnlineServer::cFakeDaisyOnlineServer(const std::string& folder, const cFakeHttpCa& ca)
    : m_state(std::make_shared<sState>()), m_certFile(ca.certFile()), m_keyFile(ca.keyFile()), m_caFile(ca.caFile())
{
  xmlInitParser();
  m_state->folder = folder;
}

cFakeDaisyOnlineServer::~cFakeDaisyOnlineServer()
{
  stop();
}

// Starts afresh each time, ending a server that is already running. False means there is no
// certificate or the web server did not come up; the object is then stopped.
bool cFakeDaisyOnlineServer::start()
{
  stop();
  if (m_certFile.empty()) return false;
  auto server = std::make_unique<cFakeHttpServer>(m_certFile, m_keyFile);
  if (!server->running()) return false;
  // The handler holds its own reference to the state rather than `this`, so the state stays alive
  // as long as the server keeps the handler.
  std::shared_ptr<sState> state = m_state;
  server->handle(kServicePath, [state](const cFakeHttpServer::Request& request) { return state->answer(request); });
  {
    std::lock_guard guard(state->lock);
    state->base = server->url("");
    // Paths begin with a slash, so a trailing one on the base would double it in every address.
    if (!state->base.empty() && state->base.back() == '/') state->base.pop_back();
    // Puts up the files of books added while the server was stopped, and again those of an earlier
    // run, since a new web server knows none of them.
    for (const sBookState& book : state->books) {
      for (const sFile& file : book.files) server->serve(file.path, file.body, file.mimeType);
      if (book.audioTitlePath.empty()) continue;
      if (book.book.audioTitleStatus == 200) server->serve(book.audioTitlePath, book.audioTitleBody, "audio/mpeg");
      else server->fail(book.audioTitlePath, book.book.audioTitleStatus);
    }
  }
  // The server is published only when fully set up. The state lock has been released by now, so
  // the two locks are not held together.
  std::lock_guard guard(m_serverLock);
  m_server = std::move(server);
  return true;
}

void cFakeDaisyOnlineServer::stop()
{
  // Moved out under the lock and destroyed outside it. A handler waiting for the state lock can
  // still finish, because neither lock is held while the server goes down.
  std::unique_ptr<cFakeHttpServer> server;
  {
    std::lock_guard guard(m_serverLock);
    server = std::move(m_server);
  }
  server.reset();
  std::lock_guard guard(m_state->lock);
  // An empty base marks the stopped state for url(). The session ends, so the device must log on
  // again after a restart, but books, issued list, scripts and recorded calls remain.
  m_state->base.clear();
  m_state->session.clear();
}

bool cFakeDaisyOnlineServer::running() const
{
  std::lock_guard guard(m_serverLock);
  return m_server != nullptr;
}

std::string cFakeDaisyOnlineServer::serviceUrl() const
{
  return url(kServicePath);
}

std::string cFakeDaisyOnlineServer::url(const std::string& path) const
{
  std::lock_guard guard(m_state->lock);
  // Gives an empty string while stopped. The base may differ after a restart, so addresses should
  // be asked for again.
  return m_state->base.empty() ? std::string() : m_state->base + path;
}

const std::string& cFakeDaisyOnlineServer::caFile() const
{
  return m_caFile;
}

cFakeHttpServer* cFakeDaisyOnlineServer::http()
{
  std::lock_guard guard(m_serverLock);
  // The pointer is not owned by the caller and dangles after the next stop() or start(); it is
  // null while stopped.
  return m_server.get();
}

void cFakeDaisyOnlineServer::setKeepAlive(bool keepAlive)
{
  std::lock_guard guard(m_state->lock);
  m_state->keepAlive = keepAlive;
}

void cFakeDaisyOnlineServer::setCredentials(const std::string& userName, const std::string& password)
{
  // A session already open stays valid; the new credentials count from the next log on.
  std::lock_guard guard(m_state->lock);
  m_state->user = userName;
  m_state->password = password;
}

// Works with the server running or stopped. Everything that can fail is done before the first file
// is served, so a false result leaves neither files nor a book behind.
bool cFakeDaisyOnlineServer::addBook(const Book& book, bool issued)
{
  sBookState state{book, {}, {}, {}};
  const std::string folder = "/books/" + book.id + "/";
  const char* extension = book.upperCaseMp3 ? ".MP3" : ".mp3";
  std::string smilBody = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil><body><seq>";
  for (int n = 1; n <= book.fragments; ++n) {
    const std::string name = "fragment" + std::to_string(n) + extension;
    // Each fragment is 100 Hz higher than the one before, so their bodies differ: with toneHz 440
    // the first three sound at 440, 540 and 640.
    std::string body = makeTone(m_state->folder, book.fragmentSeconds, book.toneHz + 100 * (n - 1));
    if (body.empty()) return false;
    smilBody += "<audio src=\"" + name + "\"/>";
    state.files.push_back({folder + name, name, "audio/mpeg", std::move(body)});
  }
  smilBody += "</seq></body></smil>\n";
  // Appended after the fragments on purpose, because fragment() counts from the start of the list.
  if (book.extraResources) {
    state.files.push_back({folder + "book.smil", "book.smil", "application/smil", smilBody});
    state.files.push_back({folder + "content.xml", "content.xml", "text/xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book><title>" + xml_escaped(book.title) +
                               "</title></book>\n"});
  }
  for (const Resource& resource : book.resources) {
    state.files.push_back({folder + resource.name, resource.name, resource.mimeType, resource.body});
  }
  if (book.audioTitle) {
    // Served (or refused), but no resource of the book.
    state.audioTitlePath = folder + "title.mp3";
    if (book.audioTitleStatus == 200) {
      std::string body = makeTone(m_state->folder, 1, 1000);
      if (body.empty()) return false;
      state.audioTitleBody = std::move(body);
      // A running server gets the file at once; with none running, start() serves it later from
      // the stored body.
      if (cFakeHttpServer* server = http()) server->serve(state.audioTitlePath, state.audioTitleBody, "audio/mpeg");
    } else if (cFakeHttpServer* server = http()) {
      server->fail(state.audioTitlePath, book.audioTitleStatus);
    }
  }
  if (cFakeHttpServer* server = http()) {
    for (const sFile& file : state.files) server->serve(file.path, file.body, file.mimeType);
  }
  // Taken only now, so that slow tone making does not hold up the handler. The files are already
  // up when the book becomes visible in the lists.
  std::lock_guard guard(m_state->lock);
  m_state->books.push_back(std::move(state));
  if (issued) m_state->issued.push_back(book.id);
  return true;
}

std::vector<cFakeDaisyOnlineServer::ServedResource> cFakeDaisyOnlineServer::resources(const std::string& bookId) const
{
  std::lock_guard guard(m_state->lock);
  std::vector<ServedResource> out;
  if (const sBookState* state = m_state->book(bookId)) {
    for (const sFile& file : state->files) {
      // The path is given even while stopped; the address is then empty.
      out.push_back({file.path, m_state->base.empty() ? std::string() : m_state->base + file.path, file.mimeType,
                     file.body.size()});
    }
  }
  return out;
}

std::string cFakeDaisyOnlineServer::fragment(const std::string& bookId, int number) const
{
  std::lock_guard guard(m_state->lock);
  const sBookState* state = m_state->book(bookId);
  // Numbers start at 1. The upper bound is the count of fragments and not of files, so a number
  // past the audio does not return the SMIL or another resource.
  if (state == nullptr || number < 1 || number > state->book.fragments) return std::string();
  return state->files[static_cast<size_t>(number - 1)].body;
}

size_t cFakeDaisyOnlineServer::bookSize(const std::string& bookId) const
{
  std::lock_guard guard(m_state->lock);
  size_t size = 0;
  if (const sBookState* state = m_state->book(bookId)) {
    for (const sFile& file : state->files) size += file.body.size();
  }
  return size;
}

std::vector<std::string> cFakeDaisyOnlineServer::issued() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->issued;
}

void cFakeDaisyOnlineServer::setIssued(const std::vector<std::string>& bookIds)
{
  std::lock_guard guard(m_state->lock);
  // Replaces the whole list. Ids are not checked: an unknown one gives no item in the content list
  // but raises its total.
  m_state->issued = bookIds;
}

void cFakeDaisyOnlineServer::setContentList(const std::string& listId, const std::vector<std::string>& bookIds)
{
  std::lock_guard guard(m_state->lock);
  m_state->lists[listId] = bookIds;
}

void cFakeDaisyOnlineServer::setSearchInputTypes(const std::vector<std::string>& types)
{
  std::lock_guard guard(m_state->lock);
  m_state->searchTypes = types;
}

void cFakeDaisyOnlineServer::setSpokenSearchResult(const std::vector<std::string>& bookIds)
{
  std::lock_guard guard(m_state->lock);
  m_state->spokenResult = bookIds;
}

std::string cFakeDaisyOnlineServer::lastSearchText() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->lastSearchText;
}

std::string cFakeDaisyOnlineServer::lastSearchData() const
{
  std::lock_guard guard(m_state->lock);
  return m_state->lastSearchData;
}

void cFakeDaisyOnlineServer::setQuestions(const std::string& questionId, const std::string& value,
                                          const std::string& innerXml)
{
  std::lock_guard guard(m_state->lock);
  m_state->questions[{questionId, value}] = innerXml;
}

void cFakeDaisyOnlineServer::failNext(const std::string& operation, const Fault& fault, int times)
{
  std::lock_guard guard(m_state->lock);
  // Faults and raw answers for an operation share one queue and are used in the order added. After
  // failNext("logOn", fault, 2) and one answerRawNext, the third logOn gets the raw text and the
  // fourth is handled normally. A count of zero or less adds nothing.
  for (int i = 0; i < times; ++i) m_state->scripted[operation].push_back({true, fault, std::string()});
}

void cFakeDaisyOnlineServer::answerRawNext(const std::string& operation, const std::string& text, int times)
{
  std::lock_guard guard(m_state->lock);
  for (int i = 0; i < times; ++i) m_state->scripted[operation].push_back({false, Fault(), text});
}

void cFakeDaisyOnlineServer::refuse(const std::string& operation, bool refused)
{
  std::lock_guard guard(m_state->lock);
  if (refused) {
    m_state->refused.insert(operation);
  } else {
    m_state->refused.erase(operation);
  }
}

std::vector<cFakeDaisyOnlineServer::Call> cFakeDaisyOnlineServer::calls() const
{
  std::lock_guard guard(m_state->lock);
  // Returned as a copy, so the test can go through it while further calls arrive.
  return m_state->calls;
}

std::vector<cFakeDaisyOnlineServer::Call> cFakeDaisyOnlineServer::calls(const std::string& operation) const
{
  std::lock_guard guard(m_state->lock);
  std::vector<Call> out;
  for (const Call& call : m_state->calls) {
    // An empty name selects the calls in which no operation was recognised.
    if (call.operation == operation) out.push_back(call);
  }
  return out;
}

size_t cFakeDaisyOnlineServer::count(const std::string& operation) const
{
  // Takes no lock itself, as calls() does so and a second lock on the same thread would hang or
  // worse.
  return calls(operation).size();
}

void cFakeDaisyOnlineServer::clearCalls()
{
  std::lock_guard guard(m_state->lock);
  // Forgets only the record; scripted answers, session and the last search stay.
  m_state->calls.clear();
}
