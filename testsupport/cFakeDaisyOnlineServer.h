// A DAISY Online library for tests: SOAP 1.1 over HTTPS (a test CA of its own, or one the test
// shares with other fakes) at serviceUrl(), told apart by the SOAPAction header. logOn checks
// the configured user and password and hands out a session cookie that every later operation
// must send; it answers getServiceAttributes, setReadingSystemAttributes, getQuestions (a root
// menu "root" with "search" and "new_books", the search's input question, results as content
// list references), getContentList ("issued", "new_books", "search_results" and lists of the
// test's own), getContentMetadata, getContentResources (MP3 fragments made by ffmpeg, a SMIL
// and an XML file, all served by the same server), issueContent, returnContent and logOff.
// Faults and raw answers can be scripted per operation. Every call is recorded.
//
// The handlers run on the web server's thread; every member is safe to call from the test's
// thread meanwhile. It runs in the test process, also while the program runs as a child
// (which trusts caFile() through VOCAMOR_CA_FILE).
#pragma once

#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class cFakeDaisyOnlineServer {
public:
  // One more file of a book besides its MP3 fragments.
  struct Resource {
    std::string name;      // file name below the book's folder ("book.smil")
    std::string mimeType;  // "application/smil"
    std::string body;
  };

  // A book of the library. Its fragments are `fragments` MP3 files of `fragmentSeconds` each
  // (fragment N a tone of `toneHz` + 100 * (N - 1)), served at "/books/<id>/fragment<N>.mp3"
  // (N from 1; an id whose files are fetched must be safe in a URL path); `upperCaseMp3` names
  // them ".MP3". Besides them the resource list names a SMIL and an XML file unless
  // `extraResources` is false, and the test's own `resources`.
  struct Book {
    std::string id;
    std::string title;  // UTF-8
    std::string description;
    std::string narrator;
    std::string language = "ru";
    int fragments = 2;
    int fragmentSeconds = 2;
    int toneHz = 440;
    bool upperCaseMp3 = false;
    bool extraResources = true;
    bool sizes = true;        // resources carry their size attribute
    bool localUris = true;    // resources carry their localURI attribute
    bool audioTitle = false;  // the metadata names an audio title (an MP3 of the server)
    // With `audioTitle`: a status other than 200 makes the audio title's URL (the content
    // item's audio label too) answer with that status and a short page, as a library whose
    // label files are missing.
    int audioTitleStatus = 200;
    std::vector<Resource> resources;
  };

  // One resource as the resource list names it.
  struct ServedResource {
    std::string path;  // on this server
    std::string url;
    std::string mimeType;
    size_t size = 0;
  };

  // One operation as the server saw it.
  struct Call {
    std::string soapAction;  // the header's value as sent ("/logOn")
    std::string operation;   // the name of the body's first element ("logOn"), empty when none
    std::string body;
    std::string cookie;      // the Cookie header
    std::string playerSn;    // the "player-sn" header, empty when none
    std::string contentType;
    bool withSession = false;  // the call carried the live session cookie
  };

  // A SOAP fault: code, string and the detail elements' local names ("noActiveSessionFault").
  struct Fault {
    std::string code = "s:Server";
    std::string string = "fault";
    std::vector<std::string> details;
  };

  // The server with a test CA of its own made in `folder` (an existing host folder; ffmpeg's
  // scratch files go there too).
  explicit cFakeDaisyOnlineServer(const std::string& folder);
  // The server with the certificate of a CA the test already has (so that one CA file serves
  // every fake a child program must trust).
  cFakeDaisyOnlineServer(const std::string& folder, const cFakeHttpCa& ca);
  ~cFakeDaisyOnlineServer();
  cFakeDaisyOnlineServer(const cFakeDaisyOnlineServer&) = delete;
  cFakeDaisyOnlineServer& operator=(const cFakeDaisyOnlineServer&) = delete;

  // Listens on a new port (after stop() too) and serves the books added so far and later;
  // false when the CA or the server could not be made. stop() ends serving: later requests
  // fail to connect. Books, issued lists and the call log stay.
  bool start();
  void stop();
  bool running() const;

  // "https://127.0.0.1:<port>/DaisyOnline/service" (empty when not running), the URL of a
  // path of this server, and the PEM file of the CA that signed its certificate.
  std::string serviceUrl() const;
  std::string url(const std::string& path) const;
  const std::string& caFile() const;
  // The web server itself while running (throttle a fragment, fail a path ...), else null.
  cFakeHttpServer* http();

  // Whether SOAP answers keep their connection open (default: each closes it, so that stop()
  // need not wait for a client's idle connection to time out).
  void setKeepAlive(bool keepAlive);

  // The credentials logOn accepts (default "reader" / "secret").
  void setCredentials(const std::string& userName, const std::string& password);

  // Adds a book (making its fragments with ffmpeg now); false when ffmpeg failed. A book
  // added with `issued` is on the user's bookshelf from the start.
  bool addBook(const Book& book, bool issued = false);
  // The book's resources in list order; empty for an unknown id.
  std::vector<ServedResource> resources(const std::string& bookId) const;
  // The MP3 bytes of fragment `number` (from 1); empty when there is none.
  std::string fragment(const std::string& bookId, int number) const;
  // The sum of the sizes of the book's resources.
  size_t bookSize(const std::string& bookId) const;

  // The ids of the books issued to the user, in issue order.
  std::vector<std::string> issued() const;
  void setIssued(const std::vector<std::string>& bookIds);
  // A content list of the test's own (getContentList of `listId` names these books in order).
  void setContentList(const std::string& listId, const std::vector<std::string>& bookIds);

  // The accepted input types of the search question, in order ("TEXT_ALPHANUMERIC", "AUDIO");
  // default TEXT_ALPHANUMERIC alone.
  void setSearchInputTypes(const std::vector<std::string>& types);
  // The books a spoken (data) answer to the search finds; default every book.
  void setSpokenSearchResult(const std::vector<std::string>& bookIds);
  // The text of the last typed search and the data of the last spoken one.
  std::string lastSearchText() const;
  std::string lastSearchData() const;

  // The `questions` element's inner XML (DAISY Online namespace as default) answered to the
  // getQuestions of (question id, value); a data answer has the value "#data".
  void setQuestions(const std::string& questionId, const std::string& value, const std::string& innerXml);

  // The next `times` calls of `operation` ("issueContent") get the fault (HTTP 500).
  void failNext(const std::string& operation, const Fault& fault, int times = 1);
  // The next `times` calls of `operation` get `text` as the whole body (status 200), for
  // answers as found in the wild.
  void answerRawNext(const std::string& operation, const std::string& text, int times = 1);
  // issueContent or returnContent answer false (without a fault) while refused.
  void refuse(const std::string& operation, bool refused);

  // Every call in order, and those of one operation.
  std::vector<Call> calls() const;
  std::vector<Call> calls(const std::string& operation) const;
  size_t count(const std::string& operation) const;
  void clearCalls();

  // The answer envelopes, also for readers' tests and fuzz seeds: the body's inner XML
  // wrapped in a SOAP 1.1 envelope, and a fault envelope.
  static std::string envelope(const std::string& bodyInnerXml);
  static std::string faultEnvelope(const Fault& fault);

private:
  struct sState;
  std::shared_ptr<sState> m_state;
  std::unique_ptr<cFakeHttpCa> m_ownCa;
  std::string m_certFile;
  std::string m_keyFile;
  std::string m_caFile;
  std::unique_ptr<cFakeHttpServer> m_server;
  mutable std::mutex m_serverLock;
};
