// What the music and TV archive tests share: the HTTP helpers' fixture (device root with an
// external card, transcript, test CA, scripted keys) with the catalogue and the outside
// services each on a fake HTTPS server of their own, their bases in the service table.
#pragma once

#include "app/win32any/plain_files.h"
#include "internet/menu/tests/node_test_support.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace online_test {

using node_test::cp1251;
using webhelpers_test::Ids;

inline std::string readHostFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class cOnlineTest : public node_test::cNodeTest<webhelpers_test::cWebHelpersTest> {
protected:
  cOnlineTest()
  {
    known({"LINK_UNAVAILABLE", "LOW_SPACE", "LOW_MEDIA_SPACE", "NO_EXTERNAL_CARD", "DONE", "ERROR", "SERVER_ERROR",
           "SAVE_TRACK", "SAVE_AUDIOFILE", "EQ_SETTINGS", "SHELVE_PRE", "STOP", "ENTER_SEARCH_TEXT", "SEARCH",
           "TEXT_SEARCH_HINT", "VOICE_SEARCH_HINT", "CYRILLIC", "RU_A", "INSERTING", "COMMON_TIME", "SEC_1", "SEC_2", "SEC_3", "40", "50", "60", "70", "80", "90",
           "100", "200", "500", "PERCENT1", "PERCENT2", "PERCENT3"});
    std::filesystem::create_directories(m_root.hostPath("/External Card"));
    std::filesystem::create_directories(m_root.hostPath("/Internal Card/RUNTIME/TMP"));
    webhelpers_test::setServiceBase(eServiceCatalog, m_catalog.url(""));
  }
  ~cOnlineTest() override
  {
    external_card_free_bytes_override(std::nullopt);
    for (eService service : {eServiceYandexMusic, eServiceVritme, eServiceMp3VcDefault, eServiceLimeHd})
      webhelpers_test::setServiceBase(service, "");
  }

  cFakeHttpServer m_catalog{m_ca.certFile(), m_ca.keyFile()};
  cFakeHttpServer m_site{m_ca.certFile(), m_ca.keyFile()};
};

}  // namespace online_test
