// A news search in the running menu: the spoken query goes to the feed address as "q", and
// the items of the answer become the list; a query that was not recognised asks nothing.
#include "online/news/NewsListNode.h"

#include "app/text/IconvConverter.h"
#include "internet/speech/tests/speech_fixture.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using speech_test::Ids;

class cNewsSearchTest : public speech_test::cSpeechTest {
protected:
  cNewsSearchTest() { known({"SAY_SEARCH_TEXT", "SEARCH", "VOICE_SEARCH_HINT"}); }

  size_t searches() const
  {
    size_t count = 0;
    for (const auto& request : m_feeds.requests())
      if (request.path == "/news/search") ++count;
    return count;
  }

  cFakeHttpServer m_feeds;
};

TEST_F(cNewsSearchTest, TheSpokenQueryIsSentAndTheItemsListed)
{
  m_feeds.serve("/news/search",
                "<rss><channel><item><title>Найдено</title><link>http://h/found</link></item></channel></rss>",
                "application/rss+xml");
  NewsNode node(iconv_utf8_to_cp1251("Голосовой Поиск новостей"), m_feeds.url("/news/search"), true, false);
  node.execute();
  EXPECT_EQ(heard(), (Ids{"text:Голосовой Поиск новостей", "VOICE_SEARCH_HINT"}));

  m_service.answerLines(cFakeRecognitionServer::finalAnswer("спорт сегодня"));
  node.createChildren();
  ASSERT_EQ(searches(), 1u);
  EXPECT_EQ(m_feeds.requests().back().query, "q=%D1%81%D0%BF%D0%BE%D1%80%D1%82%20%D1%81%D0%B5%D0%B3%D0%BE%D0%B4%D0%BD%D1%8F");
  ASSERT_EQ(node.childCount(), 1);
  EXPECT_EQ(dynamic_cast<NewsItemNode*>(node.child(0))->address(), "http://h/found");
  node.removeChildren();

  m_service.answerLines({"{\"result\":[]}"});
  node.createChildren();
  EXPECT_EQ(node.childCount(), 0);
  EXPECT_EQ(searches(), 1u) << "no query, no request";
}

}  // namespace
