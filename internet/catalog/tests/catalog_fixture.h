// A device root, a test CA trusted through VOCAMOR_CA_FILE, a secure and a plain fake web
// server, and the service address table pointed at them, for tests of the catalogue protocol
// and of web time.
#pragma once

#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_config.h"
#include "platform/registry/registry.h"
#include "sound/bassio/curl_safe.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace catalog_test {

// Sets one row of the service address table; false when the registry refused it.
inline bool setServiceAddress(eService service, const std::string& value)
{
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VOCAMOR\\Services", 0, nullptr, 0, 0, nullptr, &key,
                     nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::string name = serviceValueName(service);
  const std::wstring wideName(name.begin(), name.end());
  const std::wstring text(value.begin(), value.end());
  const LONG result = RegSetValueEx(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

class cWebServicesTest : public ::testing::Test {
protected:
  static constexpr char kCookieFile[] = "/Internal Card/RUNTIME/WebClient2.cookie";
  static constexpr char kLogFolder[] = "/Internal Card/RUNTIME/LOGS";

  void SetUp() override
  {
    m_root.makeDir("/Internal Card/RUNTIME/LOGS");
    m_ca = std::make_unique<cFakeHttpCa>(m_root.makeDir("/ca"));
    ASSERT_TRUE(m_ca->ok());
    setenv(HTTP_CA_FILE_ENV, m_ca->caFile().c_str(), 1);
    m_secure = std::make_unique<cFakeHttpServer>(m_ca->certFile(), m_ca->keyFile());
    m_plain = std::make_unique<cFakeHttpServer>();
    ASSERT_TRUE(m_secure->running());
    ASSERT_TRUE(m_plain->running());
    WebClientSetConfig(kCookieFile, kLogFolder, "", 302, 1, 4901);
    WebClientSetProxy(nullptr);
  }

  void TearDown() override
  {
    m_plain.reset();
    m_secure.reset();
    unsetenv(HTTP_CA_FILE_ENV);
    WebClientSetConfig("", "", "", 0, 0, 0);
  }

  cTempDeviceRoot m_root;
  std::unique_ptr<cFakeHttpCa> m_ca;
  std::unique_ptr<cFakeHttpServer> m_secure;
  std::unique_ptr<cFakeHttpServer> m_plain;
};

}  // namespace catalog_test
