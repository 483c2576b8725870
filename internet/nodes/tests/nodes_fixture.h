// What the catalogue node tests share: the HTTP helpers' fixture (device root, transcript,
// test CA, catalogue base on 127.0.0.1) with a fake catalogue on a secure and a plain server.
#pragma once

#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "testsupport/cFakeCatalogService.h"
#include "testsupport/cFakeHttpServer.h"

#include <memory>
#include <string>

namespace nodes_test {

using webhelpers_test::Ids;

class cNodesTest : public webhelpers_test::cWebHelpersTest {
protected:
  cNodesTest()
  {
    known({"LIST_EMPTY", "NO_INET_LIBS"});
    m_service = std::make_unique<cFakeCatalogService>(m_secure, m_plain);
  }

  cFakeHttpServer m_secure{m_ca.certFile(), m_ca.keyFile()};
  cFakeHttpServer m_plain;
  std::unique_ptr<cFakeCatalogService> m_service;
};

// The UTF-8 text in Windows-1251, as node titles hold it.
std::string cp1251(const std::string& utf8);

}  // namespace nodes_test
