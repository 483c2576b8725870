// The internet radio's station list in books2.db: adding, removing and bringing back,
// stepping through the list with wrap-around, the full list, and database failures.
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/dbInternetStations.h"
#include "storage/kvradb/tests/db_probe.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The tests drive the station store's singleton and check its work through a second connection,
// the probe, which also lays down rows and triggers that the store's own calls would not produce.
// The fixture's helpers fold a call's return value and output parameters into one string, so a
// single comparison covers what was found and what was left unwritten. Much of the expected
// behaviour rests on one rule: a removed station keeps its row, number and texts, but navigation,
// counting and the full list pass over it. Numbers follow the order of adding and have gaps, while
// places count visible stations from 1. The last test makes writes fail first and reads
// afterwards, because its trigger checks need the table under its usual name.
const char* const kUntouched = "untouched";

class InternetStations : public ::testing::Test {
protected:
  // A fatal failure here makes gtest skip the test body, so a missing connection shows up once
  // instead of as a string of misleading mismatches.
  void SetUp() override { ASSERT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr); }

  // Adds a station whose texts are made from its id, as the catalogue adds one.
  bool add(const std::string& id, bool keepExisting = false, bool moveToEnd = true) {
    // Each column gets its own prefix, so two swapped columns would show in the compared text.
    return m_db->append_InternetStation(id, "hi:" + id, "mid:" + id, "lo:" + id, "ua:" + id,
                                        "title:" + id, "descr:" + id, keepExisting, moveToEnd);
  }

  // Gives -1 when no row has the id. The id is pasted between quotes, so this helper only suits
  // ids without an apostrophe.
  int number(const std::string& id) {
    return m_probe.queryInt("SELECT no FROM inet_stations6 WHERE station_id = '" + id + "'");
  }

  // "<number> <id> <high> <medium> <low> <user agent>" of a navigation step, or the untouched
  // outputs when it found nothing.
  std::string load(int from, int direction) {
    // An output that still reads "untouched" was not written, whereas an empty or NULL column
    // leaves nothing between two spaces. A station with no addresses and no agent therefore ends
    // in four spaces after its id.
    std::string id = kUntouched, high = kUntouched, medium = kUntouched, low = kUntouched,
                agent = kUntouched;
    const int found = m_db->inet_radio_load_url(from, id, direction, high, medium, low, agent);
    return std::to_string(found) + " " + id + " " + high + " " + medium + " " + low + " " + agent;
  }

  // The id of the station a navigation step lands on, with its number.
  std::string step(int from, int direction) {
    // Only the id starts with the marker, because the addresses are not part of the result here.
    std::string id = kUntouched, high, medium, low, agent;
    const int found = m_db->inet_radio_load_url(from, id, direction, high, medium, low, agent);
    return std::to_string(found) + " " + id;
  }

  // "<position> <total>" of a station; the position starts at -1 to show it was not written.
  std::string placeOf(const std::string& id) {
    // A station that is unknown or removed is not a failure: the call still succeeds, fills in the
    // total and leaves the position at -1. "failed" is kept for a false return, so the two cases
    // cannot be mixed up.
    int position = -1;
    int total = -1;
    if (!m_db->inet_radio_get_number_and_totalcount(id, position, total))
      return "failed";
    return std::to_string(position) + " " + std::to_string(total);
  }

  std::string errorLog() { return m_root.readFile("/Internal Card/RUNTIME/LOGS/ERROR.LOG"); }

  // The order of these members matters: the temporary root must exist before the probe takes its
  // path from it, and it is destroyed after the probe has closed its connection.
  cTempDeviceRoot m_root;
  dbInternetStations* m_db = dbInternetStations::getInstance();
  cDbProbe m_probe{m_root};
};

TEST_F(InternetStations, ARemovedStationComesBackWithItsNewTexts) {
  // The place is "position total", so "3 3" means b went behind c and "2 3" means it returned
  // between a and c.
  const struct {
    bool moveToEnd;
    const char* place;  // of "b" among a, b, c after it came back
  } cases[] = {{true, "3 3"}, {false, "2 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moveToEnd ? "move to end" : "in place");
    // The second round starts with an empty table but not with number 1, since numbers go on
    // growing after a wipe. That is why the number check below compares b with c instead of with a
    // constant.
    ASSERT_TRUE(m_db->remove_All());
    ASSERT_TRUE(add("a") && add("b") && add("c"));
    ASSERT_TRUE(m_db->remove_InternetStation("b"));
    EXPECT_FALSE(m_db->is_already_appended_InternetStation("b"));
    // The total has dropped to 2, so a removed station is left out of the count as well as having
    // no position.
    EXPECT_EQ(placeOf("b"), "-1 2");

    ASSERT_TRUE(m_db->append_InternetStation("b", "h2", "m2", "l2", "u2", "Радио «Б»", "d2",
                                             false, c.moveToEnd));
    EXPECT_TRUE(m_db->is_already_appended_InternetStation("b"));
    EXPECT_EQ(placeOf("b"), c.place);
    if (c.moveToEnd) {
      // Moving to the end gives b a new number just above the highest one. In the first round a, b
      // and c have 1, 2 and 3, and b comes back as 4.
      EXPECT_EQ(number("b"), number("c") + 1);
    }
    std::string title, descr;
    ASSERT_TRUE(m_db->read_InternetStationMeta("b", title, descr));
    EXPECT_EQ(title, "Радио «Б»");
    EXPECT_EQ(descr, "d2");
    // The hidden row must be reused or replaced; a second row beside it would make this count 2.
    EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM inet_stations6 WHERE station_id = 'b'"), 1);
  }
}

TEST_F(InternetStations, KeepExistingLeavesAStoredStationAlone) {
  ASSERT_TRUE(add("a"));
  ASSERT_TRUE(add("b"));
  // moveToEnd is set as well, which shows that keepExisting wins: the call reports success, yet
  // neither the texts nor the place of a change.
  ASSERT_TRUE(m_db->append_InternetStation("a", "x", "x", "x", "x", "new", "new", true, true));
  std::string title, descr;
  ASSERT_TRUE(m_db->read_InternetStationMeta("a", title, descr));
  EXPECT_EQ(title, "title:a");
  EXPECT_EQ(placeOf("a"), "1 2");
}

TEST_F(InternetStations, ABuiltInStationTheUserRemovedStaysRemoved) {
  ASSERT_TRUE(add("user"));
  // A default station is stored with a title and a description only, so its addresses and agent
  // come back empty in the navigation step below.
  ASSERT_TRUE(m_db->append_DefaultInternetStation("builtin", "Встроенная", "описание"));
  EXPECT_EQ(load(0, 1), "1 user hi:user mid:user lo:user ua:user");
  EXPECT_EQ(load(1, 1), "2 builtin    ");

  ASSERT_TRUE(m_db->remove_InternetStation("builtin"));
  // The call returns true although the station stays hidden. A caller cannot take success to mean
  // that the station is now visible.
  ASSERT_TRUE(m_db->append_DefaultInternetStation("builtin", "Другая", "другое"));
  EXPECT_FALSE(m_db->is_already_appended_InternetStation("builtin"));
  std::string title, descr;
  // The texts are read by id whether or not the station is removed, which lets the test see that
  // the second set was not stored over the first.
  ASSERT_TRUE(m_db->read_InternetStationMeta("builtin", title, descr));
  EXPECT_EQ(title, "Встроенная");
  EXPECT_EQ(descr, "описание");
  EXPECT_EQ(placeOf("user"), "1 1");
}

TEST_F(InternetStations, StepsWrapAroundTheVisibleStations) {
  // Numbers 1 a, 2 b, 3 c (removed), 4 d, 5 e with a NULL mark as older rows have it.
  ASSERT_TRUE(add("a") && add("b") && add("c") && add("d"));
  // The row is inserted past the store so that its removal mark stays NULL. A visibility test that
  // only accepted 0 would lose this station, and every expected "5 e" below would fail.
  m_probe.run("INSERT INTO inet_stations6 (station_id, high) VALUES ('e', 'hi:e')");
  ASSERT_TRUE(m_db->remove_InternetStation("c"));
  ASSERT_EQ(number("e"), 5);

  // Direction 0 asks for exactly that number, except that 0 stands for the first visible station.
  // Direction 1 takes the next higher visible number and wraps to the lowest; -1 takes the next
  // lower and wraps to the highest. The starting number need not belong to a visible station: from
  // the removed 3 the steps lead to 4 and 2, and from 9 a step forward finds nothing higher and
  // wraps to 1.
  const struct {
    int from;
    int direction;
    const char* expected;
  } cases[] = {
      {0, 0, "1 a"},  {2, 0, "2 b"},  {3, 0, "0 untouched"}, {9, 0, "0 untouched"},
      {1, 1, "2 b"},  {2, 1, "4 d"},  {3, 1, "4 d"},         {5, 1, "1 a"},
      {0, 1, "1 a"},  {4, -1, "2 b"}, {3, -1, "2 b"},        {1, -1, "5 e"},
      {0, -1, "5 e"}, {9, -1, "5 e"}, {9, 1, "1 a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(step(c.from, c.direction), c.expected) << c.from << " " << c.direction;
  EXPECT_EQ(load(4, 0), "4 d hi:d mid:d lo:d ua:d");
  // Station e was inserted with only its high address, so the other three NULL columns come out as
  // empty texts, not as the marker.
  EXPECT_EQ(load(4, 1), "5 e hi:e   ");
}

TEST_F(InternetStations, StepsWithOneOrNoStation) {
  ASSERT_TRUE(add("gone"));
  ASSERT_TRUE(add("only"));
  ASSERT_TRUE(m_db->remove_InternetStation("gone"));
  // With one visible station, number 2, a step either way wraps back to the station it started
  // from.
  for (int direction : {-1, 0, 1})
    EXPECT_EQ(step(2, direction), "2 only") << direction;
  EXPECT_EQ(step(0, 0), "2 only");
  // Direction 0 does not slide on to a neighbour: number 1 belongs to the removed station, so
  // nothing is found.
  EXPECT_EQ(step(1, 0), "0 untouched");

  ASSERT_TRUE(m_db->remove_InternetStation("only"));
  // With nothing visible, wrapping must end with 0 and unwritten outputs, both from a removed
  // number and from 0.
  for (int direction : {-1, 0, 1}) {
    EXPECT_EQ(load(2, direction), "0 untouched untouched untouched untouched untouched")
        << direction;
    EXPECT_EQ(load(0, direction), "0 untouched untouched untouched untouched untouched")
        << direction;
  }
}

TEST_F(InternetStations, ReadingByNumber) {
  ASSERT_TRUE(add("first") && add("second") && add("third"));
  ASSERT_TRUE(m_db->remove_InternetStation("first"));
  // Number 0 picks the first visible station, here 2 because 1 was removed. A removed number and
  // one that was never given out look the same to the caller: 0 is returned and the outputs keep
  // their "-".
  const struct {
    int number;
    const char* expected;
  } cases[] = {
      {0, "2 second title:second descr:second hi:second mid:second lo:second ua:second"},
      {3, "3 third title:third descr:third hi:third mid:third lo:third ua:third"},
      {1, "0 - - - - - - -"},
      {7, "0 - - - - - - -"},
  };
  for (const auto& c : cases) {
    std::string id = "-", title = "-", descr = "-", high = "-", medium = "-", low = "-",
                agent = "-";
    const int found =
        m_db->read_InternetStationByNumber(c.number, id, title, descr, high, medium, low, agent);
    EXPECT_EQ(std::to_string(found) + " " + id + " " + title + " " + descr + " " + high + " " +
                  medium + " " + low + " " + agent,
              c.expected)
        << c.number;
  }
}

TEST_F(InternetStations, FullListIsOrderedByStationIdNotByNumber) {
  ASSERT_TRUE(add("zeta") && add("alpha") && add("gone") && add("mid"));
  ASSERT_TRUE(m_db->remove_InternetStation("gone"));
  // The list starts with a leftover record, so the result of 3 also shows that getFullList
  // replaces the content instead of adding to it.
  std::vector<InetStationRecord> list{{"stale", "", "", "", "", "", ""}};
  ASSERT_EQ(m_db->getFullList(list), 3);
  std::vector<std::string> ids;
  for (const InetStationRecord& record : list)
    ids.push_back(record.station_id);
  EXPECT_THAT(ids, ElementsAre("alpha", "mid", "zeta"));
  // zeta was added first and has number 1, so navigation begins there although the list puts it
  // last. A list index cannot be used as a station number.
  EXPECT_EQ(step(0, 0), "1 zeta");
  const InetStationRecord& mid = list[1];
  EXPECT_EQ(mid.title + "|" + mid.descr + "|" + mid.high + "|" + mid.medium + "|" + mid.low +
                "|" + mid.user_agent,
            "title:mid|descr:mid|hi:mid|mid:mid|lo:mid|ua:mid");

  ASSERT_TRUE(m_db->remove_All());
  // An empty table gives 0 and an emptied list. Only a database failure gives -1, as the failure
  // test checks.
  EXPECT_EQ(m_db->getFullList(list), 0);
  EXPECT_TRUE(list.empty());
}

TEST_F(InternetStations, PlaceAndCountOfAStation) {
  ASSERT_TRUE(add("a") && add("b") && add("c"));
  ASSERT_TRUE(m_db->remove_InternetStation("a"));
  // c has number 3 but place 2, because the removed a no longer counts.
  EXPECT_EQ(placeOf("c"), "2 2");
  EXPECT_EQ(placeOf("b"), "1 2");
  EXPECT_EQ(placeOf("a"), "-1 2");
  // Ids are compared with regard to case, so "B" does not find b.
  EXPECT_EQ(placeOf("B"), "-1 2");
  EXPECT_EQ(placeOf("nothing"), "-1 2");
}

TEST_F(InternetStations, IdsAreValuesNotSql) {
  // Pasted into a quoted condition, this id would turn it into station_id = 'x' OR '1'='1', which
  // is true for every row. Removing it would then take a along, which the checks below would
  // notice.
  const std::string id = "x' OR '1'='1";
  ASSERT_TRUE(add("a"));
  ASSERT_TRUE(add(id));
  ASSERT_TRUE(m_db->remove_InternetStation(id));
  EXPECT_TRUE(m_db->is_already_appended_InternetStation("a"));
  EXPECT_FALSE(m_db->is_already_appended_InternetStation(id));
  EXPECT_EQ(placeOf("a"), "1 1");
}

TEST_F(InternetStations, RemovingAllKeepsNumbersGrowing) {
  ASSERT_TRUE(add("a") && add("b"));
  ASSERT_TRUE(m_db->remove_All());
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM inet_stations6"), 0);
  ASSERT_TRUE(add("c"));
  // The wipe does not restart the numbering: a and b had 1 and 2, so c gets 3. A number remembered
  // from before the wipe cannot come to mean a different station.
  EXPECT_EQ(number("c"), 3);
}

// Every write refused by a trigger, every read of a missing table: each operation records the
// failure under its own name, says the database error and gives its neutral result.
TEST_F(InternetStations, DatabaseFailuresAreReportedAndGiveTheNeutralResult) {
  // The row has to be there before the triggers are, since they refuse inserts too. It is also
  // needed later: SQLite fires UPDATE and DELETE triggers once per affected row, so on an empty
  // table remove_All would meet no refusal.
  ASSERT_TRUE(add("a"));
  for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
    m_probe.run(std::string("CREATE TRIGGER [refuse_") + event + "] BEFORE " + event +
                " ON [inet_stations6] BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  std::string a = kUntouched, b = kUntouched, c = kUntouched, d = kUntouched, e = kUntouched,
              f = kUntouched, g = kUntouched;
  int position = -1;
  int total = -1;
  std::vector<InetStationRecord> list;

  // Each check returns true when the call failed with its neutral value. Adding "new" meets no
  // stored row, while adding "a" meets one, so both ways through append_InternetStation are
  // refused.
  const struct {
    const char* operation;
    std::function<bool()> failedNeutrally;
  } writes[] = {
      {"append_InternetStation", [&] { return !add("new"); }},
      {"append_InternetStation", [&] { return !add("a"); }},
      {"append_InternetStation", [&] { return !m_db->append_DefaultInternetStation("n", "", ""); }},
      {"remove_InternetStation", [&] { return !m_db->remove_InternetStation("a"); }},
      {"remove_All", [&] { return !m_db->remove_All(); }},
  };
  const struct {
    const char* operation;
    std::function<bool()> failedNeutrally;
  } reads[] = {
      {"is_already_appended_InternetStation",
       [&] { return !m_db->is_already_appended_InternetStation("a"); }},
      {"read_InternetStationByNumber",
       [&] { return m_db->read_InternetStationByNumber(0, a, b, c, d, e, f, g) == 0; }},
      {"read_InternetStationMeta", [&] { return !m_db->read_InternetStationMeta("a", a, b); }},
      {"inet_radio_load_url", [&] { return m_db->inet_radio_load_url(0, a, 1, b, c, d, e) == 0; }},
      {"getFullList", [&] { return m_db->getFullList(list) == -1; }},
      {"inet_radio_get_number_and_totalcount",
       [&] { return !m_db->inet_radio_get_number_and_totalcount("a", position, total); }},
  };

  for (const auto& w : writes) {
    // A new recorder for each operation ties the single expected message to that one call.
    cSoundHookRecorder speech;
    EXPECT_TRUE(w.failedNeutrally()) << w.operation;
    EXPECT_THAT(speech.events(), ElementsAre("say MSGID_DB_ERROR")) << w.operation;
    EXPECT_THAT(speech.breakable(), ElementsAre(true));
    EXPECT_THAT(errorLog(), HasSubstr(std::string("dbInternetStations::") + w.operation));
  }
  EXPECT_THAT(errorLog(), HasSubstr("refused"));
  // Row a is still the only one, so no refused write left a partial change behind.
  EXPECT_EQ(m_probe.queryInt("SELECT count(*) FROM inet_stations6"), 1);

  // The triggers do not affect reading, so the reads are made to fail by taking away the table's
  // name. This has to follow the writes, which would otherwise fail for the missing table and not
  // with "refused".
  m_probe.run("ALTER TABLE inet_stations6 RENAME TO stations_elsewhere");
  for (const auto& r : reads) {
    cSoundHookRecorder speech;
    EXPECT_TRUE(r.failedNeutrally()) << r.operation;
    EXPECT_THAT(speech.events(), ElementsAre("say MSGID_DB_ERROR")) << r.operation;
    EXPECT_THAT(errorLog(), HasSubstr(std::string("dbInternetStations::") + r.operation));
  }
  EXPECT_THAT(errorLog(), HasSubstr("no such table: inet_stations6"));
  // The reads above shared these variables, so one check at the end covers them all: a failed read
  // must not write to its outputs.
  for (const std::string* output : {&a, &b, &c, &d, &e, &f, &g})
    EXPECT_EQ(*output, kUntouched);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(total, -1);
}

}  // namespace
