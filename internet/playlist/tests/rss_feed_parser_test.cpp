/*
 * Checks what RssFeedParse delivers by running it on small feeds held in memory. Three of the four
 * tests wrap item markup with feed(), parse it into a vector of RssItem and compare fields, counts
 * and errorText(). One set of cases spoils a good feed in four ways and expects the finished items
 * to survive beside an error text. The last test hands a Progress object to the parser as the
 * callback's user pointer, studies the reports and then makes the callback refuse.
 */
#include "internet/playlist/RssFeedParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The channel has a title, link and description of its own, so channel texts taken for item texts
// would show up in the checks. `items` goes in as raw markup, which lets a caller pass broken XML
// too.
std::string feed(const std::string& items)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
         "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel>\r\n"
         "<title>Channel title</title><link>http://channel.example/</link>\r\n"
         "<description>Channel description</description>\r\n" +
         items + "</channel></rss>\r\n";
}

// Keeps each (parsed, total) report and gives back `answer`: 0 lets the parse go on, a negative
// value ends it. The object is reached through the user pointer, so it must outlive the parse.
struct Progress {
  std::vector<std::pair<long, long>> calls;
  int answer = 0;
  static int callback(void* user, long parsed, long total)
  {
    auto* progress = static_cast<Progress*>(user);
    progress->calls.emplace_back(parsed, total);
    return progress->answer;
  }
};

}  // namespace

TEST(RssFeedParser, ReadsItemsWithoutChannelTextsAndClearsTheEnclosureAtEachItem)
{
  const std::string text = feed(
      "<item><title>First &amp; best</title><link>http://a.example/1</link>"
      "<description><![CDATA[<p>Desc &nbsp; one</p>]]></description>"
      "<enclosure url=\"http://a.example/1.mp3\" length=\"123\" type=\"audio/mpeg\"/></item>\r\n"
      "<item><title>Second</title><link>http://a.example/2</link></item>\r\n"
      "<item><title>Plain</title><itunes:title>Namespaced &#1040;</itunes:title>"
      "<link>http://a.example/3</link><atom:link href=\"http://a.example/self\" rel=\"self\"/>"
      "<enclosure url=\"http://a.example/first.mp3\" type=\"audio/mpeg\" length=\"1\"/>"
      "<enclosure url=\"http://a.example/second.m4a\" type=\"audio/mp4\"/></item>\r\n");
  RssFeedParser parser;
  // The stale entry shows that a parse replaces the vector's contents: three items are expected
  // below, not four.
  std::vector<RssItem> items{RssItem{"stale", "", "", "", "", ""}};
  ASSERT_TRUE(RssFeedParse(parser, text, items)) << parser.errorText();
  EXPECT_EQ(parser.errorText(), "");
  ASSERT_EQ(items.size(), 3u);

  EXPECT_EQ(items[0].title, "First & best");
  EXPECT_EQ(items[0].link, "http://a.example/1");
  // CDATA is not scanned for entities, so `&nbsp;` stays as written here, while the same entity in
  // plain text is an error in the next test.
  EXPECT_EQ(items[0].description, "<p>Desc &nbsp; one</p>");
  EXPECT_EQ(items[0].enclosureUrl, "http://a.example/1.mp3");
  EXPECT_EQ(items[0].enclosureLength, "123");
  EXPECT_EQ(items[0].enclosureType, "audio/mpeg");

  // No enclosure: no address and no type inherited from the item before.
  EXPECT_EQ(items[1].title, "Second");
  EXPECT_EQ(items[1].enclosureUrl, "");
  EXPECT_EQ(items[1].enclosureLength, "");
  EXPECT_EQ(items[1].enclosureType, "");
  EXPECT_EQ(items[1].description, "");

  // The last title element wins whatever its namespace; the empty Atom link clears the link;
  // each enclosure attribute comes from the last element that has it.
  EXPECT_EQ(items[2].title, "Namespaced А");
  EXPECT_EQ(items[2].link, "");
  // The second enclosure has no length, so address and type are its own while the length "1" is
  // left from the first.
  EXPECT_EQ(items[2].enclosureUrl, "http://a.example/second.m4a");
  EXPECT_EQ(items[2].enclosureLength, "1");
  EXPECT_EQ(items[2].enclosureType, "audio/mp4");

  for (const RssItem& item : items) {
    EXPECT_EQ(item.title.find("Channel"), std::string::npos);
    EXPECT_EQ(item.link.find("channel.example"), std::string::npos);
  }
}

TEST(RssFeedParser, KeepsTheItemsReadBeforeAnError)
{
  const std::string good = "<item><title>One</title></item><item><title>Two</title></item>";
  struct Case {
    const char* what;
    std::string text;
  };
  // The last case swaps the declaration for one naming UTF-7, where bytes above 127 are not valid.
  // substr(39) drops the 38 characters of the feed's own declaration and the carriage return after
  // it, so the number depends on the first line of feed().
  const Case cases[] = {
      {"undefined entity", feed(good + "<item><title>Three&nbsp;</title></item>")},
      {"truncated", feed(good).substr(0, feed(good).find("</channel>")) + "<item><title>Three</tit"},
      {"no end tags", feed(good).substr(0, feed(good).find("</channel>"))},
      {"unconvertible bytes", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" +
                                  feed(good + "<item><title>\xD0\xAD\xD0\xBF</title></item>").substr(39)},
  };
  for (const Case& c : cases) {
    RssFeedParser parser;
    std::vector<RssItem> items;
    EXPECT_FALSE(RssFeedParse(parser, c.text, items)) << c.what;
    ASSERT_EQ(items.size(), 2u) << c.what;
    EXPECT_EQ(items[1].title, "Two");
    EXPECT_EQ(parser.errorText().rfind("xmlSAXUserParseMemory() return error code=", 0), 0u)
        << c.what << ": " << parser.errorText();
    EXPECT_NE(parser.errorText().find("errormsg=\""), std::string::npos);
  }

  // The parser is used again: a good feed after a failed one clears the error.
  RssFeedParser parser;
  std::vector<RssItem> items;
  EXPECT_FALSE(RssFeedParse(parser, "<rss><item>", items));
  EXPECT_TRUE(RssFeedParse(parser, feed(good), items));
  EXPECT_EQ(parser.errorText(), "");
  EXPECT_EQ(items.size(), 2u);
}

TEST(RssFeedParser, ExpandsNoDeclaredEntityAndFetchesNothing)
{
  const std::string text =
      "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"http://127.0.0.1:9/rss.dtd\" ["
      "<!ENTITY local SYSTEM \"file:///etc/passwd\"><!ENTITY inner \"expanded\">]>"
      "<rss><channel><item><title>a&inner;b&local;c</title></item></channel></rss>";
  RssFeedParser parser;
  std::vector<RssItem> items;
  RssFeedParse(parser, text, items);
  for (const RssItem& item : items) {
    EXPECT_EQ(item.title.find("expanded"), std::string::npos);
    // Lines of a passwd file begin with names such as "root:", so this text would show that the
    // file had been read.
    EXPECT_EQ(item.title.find("root:"), std::string::npos);
  }
}

TEST(RssFeedParser, ReportsProgressUpToTheWholeText)
{
  std::string many;
  // The items alone come to 112890 characters, and the test expects at least two reports for them.
  for (int i = 0; i < 3000; ++i) many += "<item><title>Item " + std::to_string(i) + "</title></item>\n";
  const std::string text = feed(many);
  Progress progress;
  RssFeedParser parser(Progress::callback, &progress);
  std::vector<RssItem> items;
  ASSERT_TRUE(RssFeedParse(parser, text, items));
  EXPECT_EQ(items.size(), 3000u);
  ASSERT_GE(progress.calls.size(), 2u);
  long before = 0;
  for (const auto& [parsed, total] : progress.calls) {
    EXPECT_GE(parsed, before);
    EXPECT_EQ(total, static_cast<long>(text.size()));
    before = parsed;
  }
  EXPECT_EQ(progress.calls.back().first, static_cast<long>(text.size()));

  // A negative answer abandons the parse.
  Progress stop;
  stop.answer = -1;
  RssFeedParser stopped(Progress::callback, &stop);
  // `items` still holds the 3000 items of the full parse, so the smaller count below also shows
  // that the abandoned parse began the vector afresh.
  EXPECT_FALSE(RssFeedParse(stopped, text, items));
  EXPECT_EQ(stop.calls.size(), 1u);
  EXPECT_LT(items.size(), 3000u);
}
