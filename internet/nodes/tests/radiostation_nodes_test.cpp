// The catalogue's station entries: the station document parser, Play on an internet station
// (its stream fetched with the station's agent while it plays, then the favourites offer), its
// annotation, and the FM entry that says the frequency it read.
#include "internet/nodes/FMRadiostation.h"
#include "internet/nodes/InternetRadiostationNode.h"
#include "internet/nodes/opds_link_types.h"
#include "internet/nodes/tests/nodes_fixture.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/dbInternetStations.h"
#include "testsupport/cFakeStationServer.h"
#include "testsupport/radiostation_xml.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace nodes_test;

namespace {

// One parser case: `xml` goes in, `parsed` is the expected return value and `expected` the record
// afterwards. Rows that fail expect the title "keep", which the test sets beforehand, so a failed
// parse must leave the record as it was.
struct sParseCase {
  const char* name;
  std::string xml;
  bool parsed;
  InetStationInfo expected;
};

// Joins the seven texts into one string, so a single comparison covers the record and a mismatch
// prints all of it. A field left out here would go unchecked.
std::string fields(const InetStationInfo& s)
{
  return s.title + "|" + s.desc + "|" + s.url_hi + "|" + s.url_med + "|" + s.url_lo + "|" + s.station_uid + "|" +
         s.user_agent;
}

TEST(InternetRadiostationXml, FieldsComeFromSingleElementsOnly)
{
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // An element that occurs twice counts as absent: the two titles give "", while the single
  // url_med beside them is still read as "m". A well-formed document with another root also
  // parses, but fills nothing.
  const sParseCase cases[] = {
      {"every field",
       radiostationXml({"Радио Ρ & Co", "Описание <новостей>", "http://h/hi", "http://h/med", "http://h/lo", "st-1",
                        "Player/2.0"}),
       true,
       {"Радио Ρ & Co", "Описание <новостей>", "http://h/hi", "http://h/med", "http://h/lo", "st-1", "Player/2.0"}},
      {"no user agent", radiostationXml({"T", "D", "hi", "med", "lo", "st-2", std::nullopt}), true,
       {"T", "D", "hi", "med", "lo", "st-2", ""}},
      {"two titles",
       head + "<internet_radiostation><title>A</title><title>B</title><url_med>m</url_med></internet_radiostation>",
       true,
       {"", "", "", "m", "", "", ""}},
      {"CDATA text",
       head + "<internet_radiostation><desc><![CDATA[<b>bold</b> & more]]></desc></internet_radiostation>", true,
       {"", "<b>bold</b> & more", "", "", "", "", ""}},
      {"other root", head + "<fm_radiostation><title>A</title></fm_radiostation>", true, {}},
      {"empty element", head + "<internet_radiostation><title/></internet_radiostation>", true, {}},
      // An entity of the document's own DTD stays a reference: the text is split, so no single
      // text node is there, and nothing from outside is read.
      {"entities not expanded",
       head + "<!DOCTYPE internet_radiostation [<!ENTITY x \"expanded\"><!ENTITY f SYSTEM \"file:///etc/hostname\">]>"
              "<internet_radiostation><title>&x;</title><desc>&f;</desc><url_med>a&x;b</url_med>"
              "</internet_radiostation>",
       true,
       {}},
      {"not XML", "<internet_radiostation><title>A</title>", false, {"keep", "", "", "", "", "", ""}},
      {"plain text", "404 Not Found", false, {"keep", "", "", "", "", "", ""}},
      {"empty", "", false, {"keep", "", "", "", "", "", ""}},
  };
  for (const sParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    InetStationInfo station;
    // The preset title tests both outcomes: a successful parse without a usable title must clear
    // it, a failed one must keep it.
    station.title = "keep";
    EXPECT_EQ(parseInternetRadiostationXml(c.xml, station), c.parsed);
    EXPECT_EQ(fields(station), fields(c.expected));
  }
}

TEST(FMRadiostationXml, FrequencyIsReadIn10kHzUnits)
{
  // Zero stands for every unreadable frequency: a leading blank, no digits, a number too large for
  // an int, two frequency elements, or XML that breaks off.
  const struct {
    std::string xml;
    int frequency;
  } cases[] = {
      {fmRadiostationXml("10150"), 10150},  // 10 kHz units as the receiver counts
      {fmRadiostationXml("8750"), 8750},
      {fmRadiostationXml("1015"), 10150},  // 100 kHz units
      {fmRadiostationXml("875"), 8750},
      {fmRadiostationXml("10420 MHz/100"), 10420},  // leading digits only
      {fmRadiostationXml(" 10420"), 0},
      {fmRadiostationXml(""), 0},
      {fmRadiostationXml("99999999999999999"), 0},
      {"<fm_radiostation><frequency>1</frequency><frequency>2</frequency></fm_radiostation>", 0},
      {"<fm_radiostation><frequency>10150", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(FMRadiostation::parseFrequency(c.xml), c.frequency);
  }
}

// Joins the catalogue fixture to a fake stream server and the favourites database. A typical test
// serves a station document, starts a node through cRun, follows the speech with heardTill,
// answers with tap and then looks at the favourites.
class cRadiostationNodeTest : public cNodesTest {
protected:
  // The one path registered as a station in SetUp. The high and low addresses in the documents
  // point to the same server, but no station is added for them.
  static constexpr const char* kLive = "/live.mp3";

  cRadiostationNodeTest()
  {
    known({"SHELVE_PRE", "NO_INET_STATION", "INET_STATION_ALREADY", "INET_STATION_ADD_HINT", "APPENDED",
           "SERVER_ERROR", "CANCELLED_1", "DB_ERROR", "BOOK_ANNOTATION", "EQ_SETTINGS", "RUS_I_LETTER", "HUNDREDTHS2",
           "MHZ1", "1_1", "400", "4"});
  }

  void SetUp() override
  {
    // A fatal failure here skips the test body, so no test goes on to use the favourites without
    // their database. TearDown still runs.
    ASSERT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr);
    ASSERT_TRUE(m_stations.addStation(kLive, cFakeStationServer::eMp3, 2));
  }
  // The wrapper is a singleton and outlives the fixture object, hence the release after each test.
  // Tests that use the favourites still call remove_All first and do not count on an empty list.
  void TearDown() override { cCompexDbWrapper::getInstance()->release(); }

  static dbInternetStations& favourites() { return *dbInternetStations::getInstance(); }

  // A station document served by the catalogue whose medium stream is the fake station; its URL.
  std::string stationDocument(const std::string& uid, std::optional<std::string> agent)
  {
    // Title and description are built from the uid, so "st-none" gives "Станция st-none" and each
    // case can be told apart in speech and in the stored row.
    return m_catalog->serveOpdsPage("/opds/station/" + uid,
                                    radiostationXml({"Станция " + uid, "Описание " + uid, m_stations.url("/hi.mp3"),
                                                     m_stations.url(kLive), m_stations.url("/lo.mp3"), uid, agent}));
  }

  // Waits until the station streams to the player, then presses a key that stops it.
  void stopOnceStreaming(size_t requestsBefore = 0)
  {
    // The request count keeps growing within a test, so a second playback must pass the count
    // already reached; with 0 the wait would end at once on the earlier request. On a timeout the
    // assertion leaves only this helper, without pressing the key.
    ASSERT_TRUE(scripted_wait_until([&] { return m_stations.requests(kLive) > requestsBefore; }));
    tap(KBD_BIT_JOYSTICK_UP);
  }

  // The visible favourite of that id; an empty record when there is none.
  InetStationRecord stored(const std::string& uid)
  {
    std::vector<InetStationRecord> list;
    favourites().getFullList(list);
    for (const InetStationRecord& row : list)
      if (row.station_id == uid) return row;
    // This marks the test as failed without ending it, so the caller goes on with the empty record
    // and its comparisons fail too.
    ADD_FAILURE() << uid << " not stored";
    return {};
  }

  int placeOf(const std::string& uid)
  {
    // Starting from -1 keeps a value that the call did not set from passing as a real place.
    // Places count from 1: the last of three is 3.
    int position = -1;
    int total = -1;
    favourites().inet_radio_get_number_and_totalcount(uid, position, total);
    return position;
  }

  int total()
  {
    // Only the count is wanted here, so no station id is given and the position is dropped.
    int position = -1;
    int total = -1;
    favourites().inet_radio_get_number_and_totalcount("", position, total);
    return total;
  }

  // GoogleTest builds a new fixture object for each test, so request counts do not carry over from
  // one test to the next.
  cFakeStationServer m_stations{20};
};

TEST_F(cRadiostationNodeTest, PlayStreamsWithTheStationsAgentThenStoresTheConfirmedStation)
{
  // `seen` is the agent the stream server must receive. The second document names none, so the
  // request must carry the fixed string given here.
  const struct {
    const char* uid;
    std::optional<std::string> agent;
    const char* seen;
  } cases[] = {{"st-agent", "StationPlayer/3.1", "StationPlayer/3.1"}, {"st-none", std::nullopt, "varuriduduvivu405"}};
  // A station already among the favourites would be announced as such and not offered, so the list
  // must start empty.
  ASSERT_TRUE(favourites().remove_All());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    // The node takes its title in Windows-1251, while the speech compared below is UTF-8.
    InternetRadiostationNode node(cp1251(std::string("Станция ") + c.uid), stationDocument(c.uid, c.agent));
    EXPECT_EQ(node.nodeKind(), eNodeLeaf);
    // Taken anew for each case: by the second one the server has already counted the first
    // playback.
    const size_t before = m_stations.requests(kLive);
    cRun play(*this, node);
    EXPECT_EQ(heardTill("SHELVE_PRE"), (Ids{std::string("text:Станция ") + c.uid, "SHELVE_PRE"}));
    stopOnceStreaming(before);
    EXPECT_EQ(m_stations.lastUserAgent(kLive), c.seen);
    // Stopping the stream is what brings up the offer. Play then accepts it, and only after that
    // is the station stored.
    EXPECT_EQ(heardTill("INET_STATION_ADD_HINT"), Ids{"INET_STATION_ADD_HINT"});
    tap(KBD_BIT_PLAY);
    EXPECT_EQ(heardTill("APPENDED"), Ids{"APPENDED"});
    ASSERT_TRUE(play.returned());

    const InetStationRecord row = stored(c.uid);
    EXPECT_EQ(row.title, std::string("Станция ") + c.uid);
    EXPECT_EQ(row.descr, std::string("Описание ") + c.uid);
    EXPECT_EQ(row.medium, m_stations.url(kLive));
    EXPECT_EQ(row.high, m_stations.url("/hi.mp3"));
    EXPECT_EQ(row.low, m_stations.url("/lo.mp3"));
    // The record keeps the agent as the document gave it: for the station without one it stays
    // empty, although the server saw the fallback.
    EXPECT_EQ(row.user_agent, c.agent.value_or(""));
  }
  // Across both playbacks only the medium stream was fetched.
  EXPECT_EQ(m_stations.requests("/hi.mp3") + m_stations.requests("/lo.mp3"), 0u);
}

TEST_F(cRadiostationNodeTest, AStoredStationIsNotOfferedAndADeletedOneComesBackAtTheEnd)
{
  ASSERT_TRUE(favourites().remove_All());
  for (const char* uid : {"gone", "a", "b"})
    ASSERT_TRUE(favourites().append_InternetStation(uid, "h", "m", "l", "", uid, "", false, true));
  // Leaves "a" and "b" in the list, with "gone" deleted from what was the first place.
  ASSERT_TRUE(favourites().remove_InternetStation("gone"));

  // The stored "a" has other addresses and another title than this document, so finding it again
  // rests on the station id alone.
  InternetRadiostationNode stored(cp1251("Станция"), stationDocument("a", std::nullopt));
  {
    // The inner scope ends this run before the second one is created.
    cRun play(*this, stored);
    heardTill("SHELVE_PRE");
    stopOnceStreaming();
    EXPECT_EQ(heardTill("INET_STATION_ALREADY"), Ids{"INET_STATION_ALREADY"});
    ASSERT_TRUE(play.returned());
  }
  // Nothing follows the notice, so no offer was made.
  EXPECT_EQ(said(), Ids{});

  InternetRadiostationNode deleted(cp1251("Станция"), stationDocument("gone", "Agent/1"));
  cRun play(*this, deleted);
  heardTill("SHELVE_PRE");
  // The first playback accounts for one request, so this waits for the second.
  stopOnceStreaming(1);
  heardTill("INET_STATION_ADD_HINT");
  tap(KBD_BIT_PLAY);
  EXPECT_EQ(heardTill("APPENDED"), Ids{"APPENDED"});
  ASSERT_TRUE(play.returned());
  // "gone" was appended first, yet returns as number 3 of 3, behind "a" and "b", and not to its
  // old place.
  EXPECT_EQ(placeOf("gone"), 3);
  EXPECT_EQ(total(), 3);
}

TEST_F(cRadiostationNodeTest, AnUnreadableDocumentOrStreamSaysTheStationIsUnreachable)
{
  ASSERT_TRUE(favourites().remove_All());
  m_catalog->failPage("/opds/station/missing", 404);
  // Neither a document that cannot be fetched nor one that is not XML plays or offers anything;
  // the station is said to be unreachable.
  for (const std::string& url :
       {m_secure.url("/opds/station/missing"), m_catalog->serveOpdsPage("/opds/station/broken", "<internet_rad")}) {
    SCOPED_TRACE(url);
    InternetRadiostationNode node(cp1251("Станция"), url);
    cRun play(*this, node);
    ASSERT_TRUE(play.returned());
    // The speech ends with the notice, so no offer follows. said() lists the spoken title as plain
    // "text", where heardTill adds its words.
    EXPECT_EQ(said(), (Ids{"text", "NO_INET_STATION"}));
  }
  // A stream that cannot be opened is said so, and the offer still follows. A document naming a
  // file of the device instead of a web address does not get it played.
  const std::string local = "/Internal Card/RUNTIME/local.mp3";
  // A real MP3 is made so that the device path and the file URL name something playable; otherwise
  // the refusal could come from a missing file. The test needs ffmpeg with libmp3lame.
  ASSERT_TRUE(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=5", "-c:a",
                          "libmp3lame", m_root.hostPath(local)}));
  for (const std::string& stream : {m_plain.url("/nothing.mp3"), local, "file://" + m_root.hostPath(local)}) {
    SCOPED_TRACE(stream);
    const std::string url = m_catalog->serveOpdsPage(
        "/opds/station/dead", radiostationXml({"Dead", "", "", stream, "", "dead", std::nullopt}));
    InternetRadiostationNode node(cp1251("Станция"), url);
    cRun play(*this, node);
    EXPECT_EQ(heardTill("INET_STATION_ADD_HINT"), (Ids{"text:Станция", "NO_INET_STATION", "INET_STATION_ADD_HINT"}));
    // Stop declines the offer. Nothing is stored, so the next turn can be offered the same id
    // "dead" again.
    tap(KBD_BIT_STOP);
    EXPECT_EQ(heardTill("CANCELLED_1"), Ids{"CANCELLED_1"});
    ASSERT_TRUE(play.returned());
    EXPECT_FALSE(favourites().is_already_appended_InternetStation("dead"));
  }
  EXPECT_EQ(m_stations.requests(kLive), 0u);
}

TEST_F(cRadiostationNodeTest, AnnotationIsTheDescriptionOrSaysWhyNot)
{
  InternetRadiostationNode node("s", stationDocument("ann", std::nullopt));
  EXPECT_EQ(InternetRadiostationNode::annotation(&node), "Описание ann");
  EXPECT_EQ(said(), Ids{});

  InternetRadiostationNode broken("s", m_catalog->serveOpdsPage("/opds/station/bad", "<<not a station>>"));
  // A document that is fetched but cannot be parsed gives this fixed text and no speech.
  EXPECT_EQ(InternetRadiostationNode::annotation(&broken), "Аннотация недоступна.");
  EXPECT_EQ(said(), Ids{});

  m_catalog->failPage("/opds/station/gone", 404);
  InternetRadiostationNode gone("s", m_secure.url("/opds/station/gone"));
  EXPECT_EQ(InternetRadiostationNode::annotation(&gone), "");
  // A failed fetch gives an empty annotation and speaks the error instead, with status 404 said as
  // "400" and "4".
  EXPECT_EQ(said(), (Ids{"SERVER_ERROR", "400", "4"}));
}

TEST_F(cRadiostationNodeTest, FmEntrySaysTheFrequencyItRead)
{
  FMRadiostation node("fm", m_catalog->serveOpdsPage("/opds/fm/1", fmRadiostationXml("10170")));
  EXPECT_EQ(node.nodeKind(), eNodePlain);
  node.execute();
  EXPECT_EQ(node.frequency(), 10170);
  // 10170 units of 10 kHz are 101.70 MHz: 101 is said as "100" and "1_1", the rest as "70"
  // hundredths.
  EXPECT_EQ(said(), (Ids{"100", "1_1", "RUS_I_LETTER", "70", "HUNDREDTHS2", "MHZ1"}));

  m_catalog->failPage("/opds/fm/2", 404);
  FMRadiostation missing("fm", m_secure.url("/opds/fm/2"));
  missing.execute();
  EXPECT_EQ(missing.frequency(), 0);
  // Unlike the annotation, a failed fetch here is silent and leaves the frequency at 0.
  EXPECT_EQ(said(), Ids{});
}

TEST_F(cRadiostationNodeTest, StationLinksMakeStationEntries)
{
  OpdsEntry entry;
  entry.title = "Станция";
  // The link is relative to this address: "../station/7" climbs out of radio/ and gives
  // /opds/station/7.
  const std::string base = "https://cat.example/opds/radio/";
  for (const bool fm : {false, true}) {
    const std::string type = std::string("application/vnd.quorvane.kvra.") +
                             (fm ? "fm_radiostation" : "internet_radiostation");
    SCOPED_TRACE(type);
    OpdsLink link{type, "../station/7", "", true, true, false};
    std::vector<VoiceMenuNode*> made = makeOpdsLinkNodes(entry, link, base);
    ASSERT_EQ(made.size(), 1u);
    // The nodes come back as raw pointers that the caller must free.
    std::unique_ptr<VoiceMenuNode> node(made[0]);
    EXPECT_EQ(node->title(), cp1251("Станция"));
    auto* station = dynamic_cast<InternetRadiostationNode*>(node.get());
    auto* fmStation = dynamic_cast<FMRadiostation*>(node.get());
    // These two checks make sure that the pointer used below for this type is not null.
    ASSERT_EQ(station == nullptr, fm);
    ASSERT_EQ(fmStation != nullptr, fm);
    EXPECT_EQ(fm ? fmStation->infoUrl() : station->infoUrl(), "https://cat.example/opds/station/7");
    // The flag alone decides: the href text is still filled in, yet no node is made.
    link.hasHref = false;
    EXPECT_TRUE(makeOpdsLinkNodes(entry, link, base).empty());
  }
}

}  // namespace
