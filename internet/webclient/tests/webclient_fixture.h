// What the web client's tests share: a device root with the program's registry, the catalogue
// and the maker's hosts pointed at loopback names, the web client's configuration reset, and a
// log callback that keeps every line.
#pragma once

#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_client.h"
#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace webclient_test {

using webhelpers_test::setServiceBase;

// The lines a web log callback received.
struct cWebLog {
  struct sLine {
    int priority;
    unsigned codePage;
    std::string text;
  };

  static void callback(int priority, unsigned codePage, const char* text, void* user)
  {
    cWebLog& log = *static_cast<cWebLog*>(user);
    std::lock_guard guard(log.lock);
    log.lines.push_back({priority, codePage, text});
  }

  // Every line, one per row.
  std::string all() const
  {
    std::lock_guard guard(lock);
    std::string text;
    for (const sLine& line : lines) text += line.text + "\n";
    return text;
  }

  bool has(const std::string& part) const { return all().find(part) != std::string::npos; }

  mutable std::mutex lock;
  std::vector<sLine> lines;
};

class cWebClientTest : public ::testing::Test {
protected:
  cWebClientTest()
  {
    WebClientSetConfig("", "/Internal Card/RUNTIME/LOGS", nullptr, 0, 0, 0);
    WebClientSetProxy(nullptr);
  }
  ~cWebClientTest() override
  {
    WebClientSetConfig("", "", nullptr, 0, 0, 0);
    WebClientSetProxy(nullptr);
  }

  // A context that logs into m_log and holds a handle of the factory.
  SivracatalogApiContext context(const std::string& url = "")
  {
    SivracatalogApiContext made;
    made.pageUrl = url;
    made.logCallback = cWebLog::callback;
    made.logUser = &m_log;
    made.curl_handle = curlEasyInitEx(url.c_str(), 30, nullptr, false, cWebLog::callback, &m_log);
    return made;
  }

  cTempDeviceRoot m_root;
  cWebLog m_log;
};

}  // namespace webclient_test
