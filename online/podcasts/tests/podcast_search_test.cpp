// A podcast search asks for a spoken query: the query goes to the search address as "q", the
// answer's OPML outlines become feeds (or, for a searchable feed, its RSS items episodes); a
// query that was not recognised asks the server nothing.
#include "online/podcasts/PodcastNodes.h"

#include "app/text/IconvConverter.h"
#include "internet/speech/tests/speech_fixture.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The UTF-8 bytes of "спорт сегодня", percent-encoded with upper-case digits; the space is sent as
// %20 and not as a plus sign. The comparison is exact, so either change would show.
constexpr char kQuery[] = "q=%D1%81%D0%BF%D0%BE%D1%80%D1%82%20%D1%81%D0%B5%D0%B3%D0%BE%D0%B4%D0%BD%D1%8F";

class cPodcastSearchTest : public speech_test::cSpeechTest {
protected:
  cPodcastSearchTest() { known({"SAY_SEARCH_TEXT", "SEARCH"}); }

  // Requests of every method count, so a zero here means the address was not touched at all.
  size_t requestsTo(const std::string& path) const
  {
    size_t count = 0;
    for (const auto& request : m_web.requests())
      if (request.path == path) ++count;
    return count;
  }

  cFakeHttpServer m_web;
};

TEST_F(cPodcastSearchTest, TheSpokenQueryFindsFeedsAndAnEmptyOneAsksNothing)
{
  m_web.serve("/podcasts/search",
              "<?xml version=\"1.0\"?><opml version=\"1.0\"><body>"
              "<outline title=\"Спорт за неделю\" xmlUrl=\"http://h/sport.rss\" type=\"rss\"/></body></opml>",
              "text/x-opml");
  PodcastSearchNode node(iconv_utf8_to_cp1251("Голосовой Поиск подкастов"), m_web.url("/podcasts/search"), false);
  // The recogniser's answer has to be set before createChildren, which asks for the query and runs
  // the search within the same call.
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("спорт сегодня"));
  node.createChildren();
  ASSERT_EQ(requestsTo("/podcasts/search"), 1u);
  EXPECT_EQ(m_web.requests().back().query, kQuery);
  ASSERT_EQ(node.childCount(), 1);
  auto* feed = dynamic_cast<PodcastNode2*>(node.child(0));
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->title(), iconv_utf8_to_cp1251("Спорт за неделю"));
  EXPECT_EQ(feed->feedUrl(), "http://h/sport.rss");
  // A found feed is an ordinary one: opening it must not ask for another query.
  EXPECT_FALSE(feed->search());
  node.removeChildren();
  EXPECT_EQ(node.childCount(), 0);

  // An empty result list stands for speech that was not recognised. The children were removed
  // before, so the zero below is not hiding old ones.
  m_service.answerLines({"{\"result\":[]}"});
  node.createChildren();
  EXPECT_EQ(node.childCount(), 0);
  EXPECT_EQ(requestsTo("/podcasts/search"), 1u) << "no query, no request";

  // An answer that is not OPML lists nothing.
  m_web.serve("/podcasts/search", "<html>busy</html>", "text/html");
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("спорт сегодня"));
  node.createChildren();
  EXPECT_EQ(node.childCount(), 0);
  // The count went from 1 to 2, so the query was sent and the list is empty because of the answer,
  // unlike in the step before.
  EXPECT_EQ(requestsTo("/podcasts/search"), 2u);
}

TEST_F(cPodcastSearchTest, ASearchableFeedSendsTheQueryAndListsEpisodes)
{
  m_web.serve("/podcasts/feed-search",
              "<rss><channel><item><title>Найдено</title>"
              "<enclosure url=\"http://h/found.mp3\" type=\"audio/mpeg\" length=\"99\"/></item></channel></rss>",
              "application/rss+xml");
  // The flags are search on and keyboard off: the feed asks for a spoken query before it is
  // fetched.
  PodcastNode2 node(iconv_utf8_to_cp1251("Голосовой Поиск"), m_web.url("/podcasts/feed-search"), true, false);
  m_service.answerLines({"{\"result\":[]}"});
  node.createChildren();
  EXPECT_EQ(node.childCount(), 0);
  EXPECT_EQ(requestsTo("/podcasts/feed-search"), 0u) << "no query, no request";

  // The same node is used again, so a failed recognition must not keep it from asking the next
  // time.
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("спорт сегодня"));
  node.createChildren();
  ASSERT_EQ(requestsTo("/podcasts/feed-search"), 1u);
  EXPECT_EQ(m_web.requests().back().query, kQuery);
  ASSERT_EQ(node.childCount(), 1);
  auto* episode = dynamic_cast<PodcastItemNode2*>(node.child(0));
  ASSERT_NE(episode, nullptr);
  EXPECT_EQ(episode->url(), "http://h/found.mp3");
  // Episodes found by a search are numbered from 1, as in a plain feed.
  EXPECT_EQ(episode->index(), 1);
}

}  // namespace
