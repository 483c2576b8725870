// The device's side of the DAISY Online Delivery Protocol: SOAP 1.1 envelopes posted to one
// library's service address, told apart by their SOAPAction header. One object serves one
// library session; the session itself lives in the service's cookie, kept in
// DAISY_ONLINE_COOKIE_FILE from one exchange (and one start) to the next. The client keeps no
// protocol state but the last fault. Used from the internet mode's thread only.
//
// Every operation takes `quiet`: true posts without a sound and without a Stop-key break
// (15 s connect time-out); false loops the waiting sound and lets Stop abort (30 s). A failed
// transfer counts as an empty answer: false for boolean operations, no value for the others.
#pragma once

#include "internet/nodes/TextTriple.h"
#include "online/daisyonline/DaisyContentMetadata.h"
#include "online/daisyonline/DaisyContentResource.h"
#include "online/daisyonline/DaisyOnlineQuestions.h"

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

// The session cookie file of DAISY Online services (device path); a failed log-on removes it.
constexpr const char* DAISY_ONLINE_COOKIE_FILE = "/Internal Card/RUNTIME/file.cookie";

// The kind of the last fault, from the element named under the fault's detail.
enum DaisyOnlineFault {
  eDaisyFaultNone = -1,
  eDaisyFaultInternalServerError = 1,  // internalServerErrorFault
  eDaisyFaultInvalidOperation = 2,     // invalidOperationFault
  eDaisyFaultInvalidParameter = 3,     // invalidParameterFault
  eDaisyFaultNoActiveSession = 4,      // noActiveSessionFault
  eDaisyFaultOperationNotSupported = 5,  // operationNotSupportedFault
};

class DaisyOnlineClient {
public:
  explicit DaisyOnlineClient(std::string serverUrl);
  ~DaisyOnlineClient();
  DaisyOnlineClient(const DaisyOnlineClient&) = delete;
  DaisyOnlineClient& operator=(const DaisyOnlineClient&) = delete;

  // logOn, getServiceAttributes and setReadingSystemAttributes in turn; true when all three
  // succeed (the fault of a refused log-on stays readable).
  bool initDaisyOnline(const std::string& userName, const std::string& password, bool quiet);

  bool logOn(const std::string& userName, const std::string& password, bool quiet);
  bool logOff(bool quiet);
  // True when the service answered at all; nothing of the answer is read.
  bool getServiceAttributes(bool quiet);
  bool setReadingSystemAttributes(bool quiet);
  bool issueContent(const std::string& contentId, bool quiet);
  bool returnContent(const std::string& contentId, bool quiet);

  // A record (empty when the answer is no XML) for any answer; none for an empty one.
  std::optional<DaisyContentMetadata> getContentMetadata(const std::string& contentId, bool quiet);
  // None when the answer is empty or no XML; an empty list when it names no resource.
  std::optional<std::vector<DaisyContentResource>> getContentResources(const std::string& contentId, bool quiet);
  // Items as (content id, label text, label audio URI); empty for a list without items; none
  // when the answer cannot be read or holds no list (a fault, a failed transfer). Callers ask
  // for the whole list: first 0, last -1.
  std::optional<std::vector<TextTriple>> getContentList(const std::string& listId, int firstItem, int lastItem,
                                                        bool quiet);
  // Non-empty `data` (a recorded answer, base64) answers `questionId` with data whatever the
  // value; otherwise the value is sent ("search_keyboard_input" as "search"). None when the
  // answer cannot be read; the fault is read when it gives no question.
  std::optional<DaisyQuestionList> getQuestions(const std::string& questionId, const std::string& value,
                                                const std::string& data, bool quiet);

  const std::string& serverUrl() const { return m_serverUrl; }
  // The last fault read; they keep their values until the next fault reading.
  const std::string& faultCode() const { return m_faultCode; }
  const std::string& faultString() const { return m_faultString; }
  int faultKind() const { return m_faultKind; }

private:
  // One exchange: the answer's XML, empty when none came.
  std::string call(const char* soapAction, const std::string& envelope, bool quiet);
  void readFault(const std::string& response);

  std::string m_serverUrl;
  std::string m_faultCode;
  std::string m_faultString;
  int m_faultKind = eDaisyFaultNone;
  CURL* m_handle = nullptr;
};
