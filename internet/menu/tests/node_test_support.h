// What the tests of the catalogue's nodes share, in the internet and the online libraries alike,
// on top of the HTTP helpers' fixture or one made from it: keys tapped, the items heard up to
// one, a node's Play run on a thread of its own, and the fake catalogue on a secure and a plain
// server.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/text/IconvConverter.h"
#include "internet/nodes/opds_link_types.h"
#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "testsupport/cFakeCatalogService.h"
#include "testsupport/cFakeHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace node_test {

using webhelpers_test::Ids;

// The UTF-8 text in Windows-1251, as node titles hold it.
inline std::string cp1251(const std::string& utf8)
{
  return iconv_utf8_to_cp1251(utf8);
}

// The nodes that a catalogue entry titled `title` makes of its link of `type` to `href`,
// resolved against `base`; the caller owns them.
inline std::vector<VoiceMenuNode*> linkRowNodes(const std::string& title, const std::string& type,
                                                const std::string& href, const std::string& base)
{
  OpdsEntry entry;
  entry.title = title;
  return makeOpdsLinkNodes(entry, {type, href, "", true, true, false}, base);
}

// `tFixture` is cWebHelpersTest or a fixture made from it.
template <class tFixture>
class cNodeTest : public tFixture {
protected:
  void tap(uint16_t word)
  {
    this->m_keys.press(word);
    this->m_keys.release();
  }

  // The items heard until `id` (plain texts as "text:..."), or all heard within the bound;
  // without pauses, and without signals when `withoutSignals`.
  Ids heardTill(const std::string& id, bool withoutSignals = false)
  {
    Ids said;
    scripted_wait_until(
        [&] {
          for (const std::string& item : this->heard())
            if (item != "silence" && !(withoutSignals && item.rfind("signal", 0) == 0)) said.push_back(item);
          return std::find(said.begin(), said.end(), id) != said.end();
        },
        std::chrono::seconds(30));
    return said;
  }

  // Runs `body` (a node's Play, say) on its own thread; the test answers it with keys, and Stop
  // is pressed at the end until it has returned.
  class cRun {
  public:
    cRun(cNodeTest& test, std::function<void()> body) : m_test(test), m_done(std::async(std::launch::async, body)) {}
    // The node's Play.
    template <class tNode>
    cRun(cNodeTest& test, tNode& node) : cRun(test, [&node] { node.execute(); })
    {
    }
    ~cRun()
    {
      while (m_done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) m_test.tap(KBD_BIT_STOP);
    }
    bool returned() { return m_done.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }

  private:
    cNodeTest& m_test;
    std::future<void> m_done;
  };
};

// With the fake catalogue: its secure server (token, extraction) and its plain one (the link
// conversation). Where the service table points at it is the test's choice.
template <class tFixture>
class cCatalogNodeTest : public cNodeTest<tFixture> {
protected:
  cCatalogNodeTest() { m_catalog = std::make_unique<cFakeCatalogService>(m_secure, m_plain); }

  cFakeHttpServer m_secure{this->m_ca.certFile(), this->m_ca.keyFile()};
  cFakeHttpServer m_plain;
  std::unique_ptr<cFakeCatalogService> m_catalog;
};

}  // namespace node_test
