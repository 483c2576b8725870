// What the HTTP helpers' tests share: the spoken-report fixture (device root, message rows,
// transcript), a board that reports hardware family 302, the catalogue's base pointed at
// 127.0.0.1, a test CA trusted through VOCAMOR_CA_FILE, scripted keys, and a port on which
// nothing listens.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "internet/webclient/service_addresses.h"
#include "platform/registry/registry.h"
#include "sound/bassio/curl_safe.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cScriptedKeys.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace webhelpers_test {

using spoken_test::Ids;

inline BoardCtlCalls boardOf302()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getHardware = [](short* board, short* firmware) {
    *board = 302;
    *firmware = 7;
  };
  return calls;
}

// Sets (or with an empty text removes) a service's base in the registry.
inline void setServiceBase(eService service, const std::string& base)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VOCAMOR\\Services", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  const std::string name = serviceValueName(service);
  const std::wstring wideName(name.begin(), name.end());
  const std::wstring value(base.begin(), base.end());
  if (base.empty())
    RegDeleteValue(key, wideName.c_str());
  else
    EXPECT_EQ(RegSetValueEx(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  RegCloseKey(key);
}

// A loopback port that refuses connections: bound once, then released.
inline int refusingPort()
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class cWebHelpersTest : public spoken_test::cSpokenTest {
protected:
  cWebHelpersTest()
  {
    known({"COULDNOT_CONNECT", "COULDNOT_CONNECT_SIVRACAT", "CURLE_ERROR_7", "CURLE_ERROR_23", "CURLE_ERROR_28",
           "TRY_AGAIN", "CANCELLED_1", "PERCENT1", "PERCENT2", "PERCENT3"});
    for (int n = 0; n <= 20; ++n) known({std::to_string(n)});
    for (int n = 30; n <= 100; n += 10) known({std::to_string(n)});
    kbd_init();
    g_kbd_locked = false;
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    cBoardCtl::getInstance(true);
    std::filesystem::create_directories(m_root.hostPath("/Internal Card/RUNTIME"));
    setenv(HTTP_CA_FILE_ENV, m_ca.caFile().c_str(), 1);
    setServiceBase(eServiceCatalog, "https://127.0.0.1");
  }
  ~cWebHelpersTest() override
  {
    // No key is left for the tests that follow.
    kbd_take_stop_key();
    setServiceBase(eServiceCatalog, "");
    unsetenv(HTTP_CA_FILE_ENV);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  // Presses and releases Stop; unless something running takes it at once, waits until the
  // keyboard layer holds it.
  void pressStop(bool takenAtOnce = false)
  {
    m_keys.press(KBD_BIT_STOP);
    m_keys.release();
    if (!takenAtOnce) {
      ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanStop; }));
    }
  }

  // The spoken ids since the last call, without pauses.
  Ids said()
  {
    Ids out;
    for (const std::string& id : spoken())
      if (id != "silence") out.push_back(id);
    return out;
  }

  BoardCtlCalls m_calls = boardOf302();
  cFakeHttpCa m_ca{m_root.root()};
  cScriptedKeys m_keys;
};

}  // namespace webhelpers_test
