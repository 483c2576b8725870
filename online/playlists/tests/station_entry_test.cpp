// An imported playlist's station entry played over the web stream opener: an address that is
// the station's own PLS list plays the first stream it names until Stop, and an address with
// nothing to play says the source is unavailable.
#include "online/playlists/ImportedM3uNodes.h"

#include "internet/menu/tests/node_test_support.h"
#include "testsupport/cFakeStationServer.h"

#include <gtest/gtest.h>

#include <string>

namespace station_entry_test {
namespace {

using webhelpers_test::Ids;

class cStationEntryTest : public node_test::cNodeTest<webhelpers_test::cWebHelpersTest> {
protected:
  cStationEntryTest() { known({"STOP", "SOURCE_UNAVAIL_OR_BAD"}); }

  static M3uRecord entry(const std::string& url)
  {
    M3uRecord record;
    record.type = "stream";
    record.name = "Станция";
    record.url = url;
    return record;
  }

  cFakeStationServer m_stations{20};
};

TEST_F(cStationEntryTest, APlsAddressPlaysItsFirstStreamAndAnEmptyOneIsUnavailable)
{
  ASSERT_TRUE(m_stations.addStation("/first.mp3", cFakeStationServer::eMp3, 1));
  m_stations.addPlaylist("/station.pls", cFakeStationServer::ePls,
                         {m_stations.url("/first.mp3"), m_stations.url("/second.mp3")});
  {
    ImportedM3uStationNode node(entry(m_stations.url("/station.pls")));
    cRun play(*this, node);
    ASSERT_TRUE(scripted_wait_until([&] { return m_stations.requests("/first.mp3") == 1; }));
    tap(KBD_BIT_STOP);
    EXPECT_EQ(heardTill("STOP"), (Ids{"text:Станция", "STOP"}));
    ASSERT_TRUE(play.returned());
  }
  EXPECT_EQ(m_stations.requests("/second.mp3"), 0u);

  ImportedM3uStationNode gone(entry(m_stations.url("/gone.mp3")));
  cRun play(*this, gone);
  ASSERT_TRUE(play.returned());
  EXPECT_EQ(said(), (Ids{"text", "SOURCE_UNAVAIL_OR_BAD"}));
}

}  // namespace
}  // namespace station_entry_test
