// The bot and time-zone entries of the catalogue: the spoken question and the dialogue id that
// ties questions together, the answers that are not the bot's, and the clock set from network
// time with the zone's offset, across midnight too.
#include "internet/nodes/BotNode.h"
#include "internet/nodes/TimezonesListNode.h"
#include "internet/nodes/opds_link_types.h"
#include "internet/menu/tests/node_test_support.h"
#include "internet/speech/tests/speech_fixture.h"
#include "internet/webtime/web_time.h"
#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"
#include "platform/wince/systime.h"
#include "testsupport/cFakeSntpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>

using namespace speech_test;
using node_test::cp1251;

namespace {

// Runs the bot node and the time-zone nodes against local fake servers and checks what is spoken,
// what was requested and what the device clock reads afterwards. A bot test queues its answers
// first, executes the node, reads the transcript up to an expected item and then compares the
// recorded queries. The answer queue is shared between the test and the server's handler, so both
// sides take the same mutex. The clock tests extend this fixture with a fake time server. The
// device clock is saved on construction and put back on destruction, because some tests change it.
class cBotTimezoneTest : public node_test::cNodeTest<cSpeechTest> {
protected:
  cBotTimezoneTest()
  {
    known({"SERVER_ERROR", "ERROR", "WILLBE", "TIME_WILLBE_SYNC", "CONFIRM_PLEASE", "TIME_OK", "DATE_OK",
           "TIME_SYNC_FAILED", "CANCELLED", "LIST_EMPTY"});
    // Each request takes the oldest queued answer. With an empty queue the default-constructed
    // answer goes out, because calling front() on an empty deque would be undefined.
    m_bot.handle("/bot", [this](const cFakeHttpServer::Request&) {
      std::lock_guard<std::mutex> lock(m_mutex);
      cFakeHttpServer::Answer answer;
      if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
      }
      return answer;
    });
  }
  // Puts back the time read at construction, so the clock does not regain the seconds the test
  // itself took.
  ~cBotTimezoneTest() override { clock_set_local_time(m_savedClock); }

  // Answers go out in the order they are queued, one per request to /bot, so a test queues them
  // before it executes the node.
  void botAnswers(int status, const std::string& body)
  {
    cFakeHttpServer::Answer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = "application/json";
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
  }

  // The queries of the bot requests so far.
  std::vector<std::string> botQueries()
  {
    // Filtered by path because the same server also serves the zone lists in other tests.
    std::vector<std::string> out;
    for (const cFakeHttpServer::Request& request : m_bot.requests())
      if (request.path == "/bot") out.push_back(request.query);
    return out;
  }

  // The items heard until `id`, signals left out.
  Ids heardTill(const std::string& id) { return cNodeTest::heardTill(id, true); }

  // The certificate files come from the base fixture's m_ca, which exists by now because bases are
  // initialised before members.
  cFakeHttpServer m_bot{m_ca.certFile(), m_ca.keyFile()};
  std::mutex m_mutex;
  std::deque<cFakeHttpServer::Answer> m_answers;
  std::time_t m_savedClock = clock_local_time();
};

// Each link type makes its node from the entry's title and the link's address.
TEST_F(cBotTimezoneTest, TheCatalogueLinksMakeTheNodes)
{
  std::vector<VoiceMenuNode*> made =
      node_test::linkRowNodes("Бот", "application/vnd.quorvane.kvra.bot", "/bot", "https://cat.example/opds/");
  ASSERT_EQ(made.size(), 1u);
  auto* bot = dynamic_cast<BotNode*>(made[0]);
  ASSERT_NE(bot, nullptr);
  EXPECT_EQ(bot->title(), cp1251("Бот"));
  EXPECT_EQ(bot->botUrl(), "https://cat.example/bot");
  EXPECT_EQ(bot->nodeKind(), eNodeLeaf);
  delete bot;

  made = node_test::linkRowNodes("Бот", "application/vnd.quorvane.kvra.timezones_list", "zones.xml",
                                 "https://cat.example/opds/");
  ASSERT_EQ(made.size(), 1u);
  auto* zones = dynamic_cast<TimezonesListNode*>(made[0]);
  ASSERT_NE(zones, nullptr);
  EXPECT_EQ(zones->listUrl(), "https://cat.example/opds/zones.xml");
  EXPECT_EQ(zones->nodeKind(), eNodeList);
  delete zones;
}

TEST_F(cBotTimezoneTest, TheNextQuestionCarriesTheLastDialogId)
{
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("привет"));
  BotNode node(cp1251("Бот"), m_bot.url("/bot"));
  // Each reply supplies the id for the request after it: the first request carries none, the
  // second carries "d 1&x=2", the third "d2". The last id, "d3", is not sent in this test, so it
  // is read from the node instead. The first id holds a blank, an ampersand and an equals sign to
  // make escaping visible in the query.
  botAnswers(200, R"({"dialog_id":"d 1&x=2","answer":"Здравствуйте"})");
  botAnswers(200, R"({"dialog_id":"d2","answer":"Снова вы"})");
  botAnswers(200, R"({"dialog_id":"d3","answer":"Ещё раз"})");
  for (const char* answer : {"Здравствуйте", "Снова вы", "Ещё раз"}) {
    node.execute();
    EXPECT_EQ(heardTill(std::string("text:") + answer), (Ids{"RECOGNITION", "text:привет", std::string("text:") + answer}));
  }
  // The id is escaped, so it cannot add parameters of its own.
  EXPECT_EQ(botQueries(), (std::vector<std::string>{"request_msg=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82",
                                                    "request_msg=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82&dialog_id=d%201%26x%3D2",
                                                    "request_msg=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82&dialog_id=d2"}));
  EXPECT_EQ(node.dialogId(), "d3");
}

TEST_F(cBotTimezoneTest, AnswersThatAreNotTheBotsKeepTheDialogue)
{
  BotNode node("bot", m_bot.url("/bot"));
  botAnswers(200, R"({"dialog_id":"keep","answer":"Да"})");
  node.execute();  // nothing recognised is asked all the same
  EXPECT_EQ(heardTill("text:Да").back(), "text:Да");
  // All five come with status 200, so it is their shape that gets them refused: no JSON, no
  // answer, an id that is a number, an array instead of an object, and no id.
  const std::string bodies[] = {"not json", R"({"dialog_id":"other"})", R"({"dialog_id":5,"answer":"x"})",
                                R"(["dialog_id","answer"])", R"({"answer":"без id"})"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    botAnswers(200, body);
    node.execute();
    EXPECT_EQ(heardTill("SERVER_ERROR").back(), "SERVER_ERROR");
    EXPECT_EQ(node.dialogId(), "keep");
  }
  // One opening question plus five refused bodies make six requests. The last still carries
  // "keep", so the well-formed id "other" from the second body was not taken over when its answer
  // was missing.
  const std::vector<std::string> queries = botQueries();
  ASSERT_EQ(queries.size(), 6u);
  EXPECT_EQ(queries[0], "request_msg=");
  EXPECT_EQ(queries[5], "request_msg=&dialog_id=keep");
}

TEST_F(cBotTimezoneTest, HttpErrorsAndNoAnswer)
{
  known({"500", "3"});
  BotNode node("bot", m_bot.url("/bot"));
  botAnswers(503, "busy");
  node.execute();
  // The status is spoken in parts: 503 is heard as "500" and then "3", after the general server
  // error. The empty "text:" is the recognised phrase, since recognition gave nothing.
  EXPECT_EQ(heardTill("3"), (Ids{"RECOGNITION", "SPEECH_REC_FAILED", "text:", "SERVER_ERROR", "500", "3"}));

  // The page request has said why it failed; the node adds the error prompt.
  BotNode unreachable("bot", "https://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()) + "/bot");
  unreachable.execute();
  // A refused connection is libcurl's error 7, which is why the prompt carries that number. No
  // HTTP status is spoken because no server answered.
  EXPECT_EQ(heardTill("ERROR"), (Ids{"RECOGNITION", "SPEECH_REC_FAILED", "text:", "COULDNOT_CONNECT_SIVRACAT",
                                     "CURLE_ERROR_7", "TRY_AGAIN", "ERROR"}));
  EXPECT_EQ(node.dialogId(), "");
}

TEST(TimezoneList, ElementsWithoutAllThreeAttributesGiveNoEntry)
{
  // Just the first and last elements qualify. The others lack an attribute, have an offset that is
  // not a number or is far too large (900000 seconds is over ten days), or have another element
  // name. Titles are still UTF-8 at this stage; the nodes convert them to Windows-1251.
  std::vector<sTimezoneEntry> entries;
  ASSERT_TRUE(parseTimezoneList(R"(<?xml version="1.0" encoding="UTF-8"?>
<timezones_list>
  <timezone id="msk" title="Москва" offset="10800"/>
  <timezone id="no-offset" title="Без смещения"/>
  <timezone title="Без id" offset="0"/>
  <timezone id="bad" title="Плохое" offset="3 часа"/>
  <timezone id="far" title="Далеко" offset="900000"/>
  <other id="x" title="x" offset="1"/>
  <timezone id="ny" title="Нью-Йорк" offset="-18000"/>
</timezones_list>)",
                                entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, "msk");
  EXPECT_EQ(entries[0].title, "Москва");
  EXPECT_EQ(entries[0].offset, 10800);
  EXPECT_EQ(entries[1].title, "Нью-Йорк");
  EXPECT_EQ(entries[1].offset, -18000);
  // The vector still holds two entries here, so this shows that a failed parse also clears the
  // earlier result.
  EXPECT_FALSE(parseTimezoneList("<timezones_list><timezone", entries));
  EXPECT_TRUE(entries.empty());
  // A different root is still well-formed XML, so the result is true with no entries. Callers
  // cannot take true to mean that zones were found.
  EXPECT_TRUE(parseTimezoneList("<other><timezone id=\"a\" title=\"b\" offset=\"1\"/></other>", entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(cBotTimezoneTest, TheListIsFetchedOnceAndEachZoneListedOnce)
{
  m_bot.serve("/zones.xml",
              "<timezones_list><timezone id=\"msk\" title=\"Москва\" offset=\"10800\"/>"
              "<timezone id=\"x\" title=\"Без смещения\"/>"
              "<timezone id=\"ekb\" title=\"Екатеринбург\" offset=\"18000\"/></timezones_list>",
              "application/xml");
  TimezonesListNode list("zones", m_bot.url("/zones.xml"));
  // The second opening happens without removing the children, so it must neither add them again
  // nor fetch again. The zone without an offset is skipped, which makes the third element child 1.
  for (int opening = 0; opening < 2; ++opening) {
    list.createChildren();
    ASSERT_EQ(list.childCount(), 2);
    EXPECT_EQ(list.child(0)->title(), cp1251("Москва"));
    EXPECT_EQ(dynamic_cast<TimezoneNode*>(list.child(1))->offset(), 18000);
  }
  EXPECT_EQ(m_bot.count("GET", "/zones.xml"), 1u);

  m_bot.fail("/gone.xml", 404);
  m_bot.serve("/text.xml", "no xml at all", "text/plain");
  for (const char* path : {"/gone.xml", "/text.xml"}) {
    TimezonesListNode empty("zones", m_bot.url(path));
    empty.createChildren();
    EXPECT_EQ(empty.childCount(), 0);
  }
}

class cTimezoneClockTest : public cBotTimezoneTest {
protected:
  // The time reference is pointed at a port that refuses connections, so the fake time server is
  // the one source of these two that can give a time. Without that, the test with a silent time
  // server could still receive one.
  void SetUp() override
  {
    cBotTimezoneTest::SetUp();
    ASSERT_TRUE(m_sntp.running());
    webhelpers_test::setServiceBase(eServiceSntp, m_sntp.address());
    webhelpers_test::setServiceBase(eServiceTimeReference,
                                    "https://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()));
  }
  // The addresses are set through free functions and not held in the fixture, so they are cleared
  // here; otherwise a later test could be sent to a server that has gone.
  void TearDown() override
  {
    webhelpers_test::setServiceBase(eServiceSntp, "");
    webhelpers_test::setServiceBase(eServiceTimeReference, "");
  }

  // The network's clock reads `utc` now.
  void networkTimeIs(std::tm utc)
  {
    // timegm reads the fields as UTC, whatever zone the host is in. The server gets a difference
    // and not a fixed time: a target one hour ahead of the host gives 3600000 ms.
    const int64_t target = static_cast<int64_t>(timegm(&utc)) * 1000;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    m_sntp.setOffsetMs(target - now);
  }

  // Runs the node, confirming when asked; what was heard after the confirmation.
  Ids runConfirmed(TimezoneNode& node)
  {
    // execute() waits for a key, so it runs on another thread while this one listens for the
    // question and presses play. The future from std::async waits in its destructor, so the
    // captured node outlives the call.
    auto done = std::async(std::launch::async, [&node] { node.execute(); });
    EXPECT_EQ(heardTill("CONFIRM_PLEASE"), (Ids{"WILLBE", "TIME_WILLBE_SYNC", "CONFIRM_PLEASE"}));
    tap(KBD_BIT_PLAY);
    EXPECT_EQ(done.wait_for(clock_host_bound(std::chrono::seconds(20))), std::future_status::ready);
    Ids rest;
    for (const std::string& item : heard())
      if (item != "silence") rest.push_back(item);
    return rest;
  }

  static SYSTEMTIME deviceClock()
  {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
  }

  cFakeSntpServer m_sntp;
};

TEST_F(cTimezoneClockTest, TheZonesTimeIsSetFromNetworkTime)
{
  struct sCase {
    const char* name;
    std::tm network;  // sec, min, hour, mday, mon, year - 1900
    int offset;
    // Expected device fields follow SYSTEMTIME: months count from 1 and Sunday is 0, whereas
    // std::tm above counts months from 0.
    WORD year, month, day, hour, weekday;
  };
  const sCase cases[] = {
      // Monday 15 June 2026, 12:00 UTC, three hours west.
      {"same day", {0, 0, 12, 15, 5, 126, 0, 0, 0, 0, nullptr}, -10800, 2026, 6, 15, 9, 1},
      // Monday 1 March 2027, 01:00 UTC, three hours west: Sunday 28 February.
      {"back over midnight", {0, 0, 1, 1, 2, 127, 0, 0, 0, 0, nullptr}, -10800, 2027, 2, 28, 22, 0},
      // Wednesday 31 December 2025, 22:00 UTC, five hours east: Thursday 1 January 2026.
      {"forward over the year", {0, 0, 22, 31, 11, 125, 0, 0, 0, 0, nullptr}, 18000, 2026, 1, 1, 3, 4},
  };
  // The offset must move the date and weekday as well as the hour. 01:00 less 10800 seconds is
  // 22:00 the day before, and 22:00 plus 18000 seconds is 03:00 the day after.
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    networkTimeIs(c.network);
    TimezoneNode node("zone", c.offset);
    const Ids said = runConfirmed(node);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "TIME_OK");
    EXPECT_NE(std::find(said.begin(), said.end(), "DATE_OK"), said.end());
    const SYSTEMTIME now = deviceClock();
    EXPECT_EQ(now.wYear, c.year);
    EXPECT_EQ(now.wMonth, c.month);
    EXPECT_EQ(now.wDay, c.day);
    EXPECT_EQ(now.wHour, c.hour);
    // The clock runs on at the program's quick pace while the phrase sounds.
    EXPECT_EQ(now.wMinute, 0);
    EXPECT_EQ(now.wDayOfWeek, c.weekday);
  }
}

TEST_F(cTimezoneClockTest, WithoutNetworkTimeOrConfirmationTheClockIsLeft)
{
  // A known time far from the host's present makes any setting from the network obvious. The 600
  // seconds allowed below leave room for the clock running on.
  clock_set_local_time(1700000000);
  m_sntp.setBehaviour(cFakeSntpServer::eAnswerNothing);
  TimezoneNode node("zone", 3600);
  const int64_t confirmedFrom = webTimeDeviceMicros();
  EXPECT_EQ(runConfirmed(node), Ids{"TIME_SYNC_FAILED"});
  const int64_t confirmedTo = webTimeDeviceMicros();
  EXPECT_LT(std::abs(clock_local_time() - 1700000000), 600) << "the clock was not set";
  // Only requests this test's calls sent are counted (by their transmit time, which may lose its
  // last microsecond when read back): a stray datagram on the port is none of them, and the
  // drain sees every request that arrived before it, however late the server read it.
  ASSERT_TRUE(m_sntp.drain(clock_host_bound(std::chrono::milliseconds(10000)).count()));
  EXPECT_GE(m_sntp.clientRequestsBetween(confirmedFrom - 1000, confirmedTo + 1000), 1u)
      << "the confirmed setting asked the time server";

  // Opened after the first run's requests were drained, so this window belongs to the cancelled
  // run. runConfirmed() does not fit here because it presses play.
  const int64_t cancelledFrom = webTimeDeviceMicros();
  auto done = std::async(std::launch::async, [&node] { node.execute(); });
  heardTill("CONFIRM_PLEASE");
  tap(KBD_BIT_STOP);
  EXPECT_EQ(done.wait_for(clock_host_bound(std::chrono::seconds(20))), std::future_status::ready);
  const int64_t cancelledTo = webTimeDeviceMicros();
  ASSERT_TRUE(m_sntp.drain(clock_host_bound(std::chrono::milliseconds(10000)).count()));
  EXPECT_EQ(m_sntp.clientRequestsBetween(cancelledFrom - 1000, cancelledTo + 1000), 0u)
      << "a cancelled setting asks no time server";
}

}  // namespace
