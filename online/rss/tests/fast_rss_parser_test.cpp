/*
 * Checks the lean RSS reader on feeds built in memory, without a server. One helper wraps item
 * markup in a channel, another runs a fresh parser over the text and returns both its verdict and
 * its items. The tests cover how repeated and nested elements fill an item, what survives a broken
 * feed, entities and text before the XML declaration. The fuller progress reader serves as the
 * yardstick where both must agree.
 */
#include "online/rss/FastRssParser.h"

#include "internet/playlist/RssFeedParser.h"
#include "platform/xmlext/xml_document_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The channel has a title, a link and an Atom link of its own ahead of the items; a reader that
// collected outside "item" would let them into the results.
std::string feed(const std::string& items)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
         "xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>\r\n"
         "<title>Channel title</title><link>http://channel.example/</link>\r\n"
         "<atom:link href=\"http://channel.example/rss\" rel=\"self\"/>\r\n" +
         items + "</channel></rss>\r\n";
}

struct Outcome {
  bool parsed = false;
  std::vector<RssItem> items;
};

// The list starts with a stale item, so each expected count also proves that parse empties it
// first, even for an empty text that fails at once.
Outcome readFast(const std::string& text)
{
  FastRssParser parser;
  Outcome outcome;
  outcome.items.push_back(RssItem{"stale", "stale", "", "", "", ""});
  outcome.parsed = parser.parse(text, outcome.items);
  return outcome;
}

}  // namespace

TEST(FastRssParser, CollectsTitlesLinksAndEnclosuresOfEachItem)
{
  const Outcome outcome = readFast(feed(
      "<item><title><![CDATA[Выпуск 1: <начало>]]></title>"
      "<link>http://a.example/1</link><atom:link href=\"x\"/>"
      "<description>Long text <b>bold</b></description>"
      "<enclosure url=\"http://a.example/1.mp3\" length=\"9\" type=\"audio/mpeg\"/></item>\r\n"
      "<item><title>Two &lt;2&gt;</title><link>http://a.example/<media:x>2</media:x></link></item>\r\n"
      "<item><media:title>First</media:title><title>Second title</title>"
      "<link>http://a.example/3<description>never in the link</description></link>"
      "<enclosure url=\"http://a.example/3a.mp3\" length=\"1\" type=\"audio/mpeg\"/>"
      "<enclosure type=\"audio/ogg\" url=\"http://a.example/3b.ogg\"/></item>\r\n"));
  ASSERT_TRUE(outcome.parsed);
  ASSERT_EQ(outcome.items.size(), 3u);

  EXPECT_EQ(outcome.items[0].title, "Выпуск 1: <начало>");
  // The empty Atom link after the RSS link clears it.
  EXPECT_EQ(outcome.items[0].link, "");
  EXPECT_EQ(outcome.items[0].description, "");
  EXPECT_EQ(outcome.items[0].enclosureUrl, "http://a.example/1.mp3");
  EXPECT_EQ(outcome.items[0].enclosureLength, "9");
  EXPECT_EQ(outcome.items[0].enclosureType, "audio/mpeg");

  // Text of another element inside an open link still counts; the enclosure is not inherited.
  EXPECT_EQ(outcome.items[1].title, "Two <2>");
  EXPECT_EQ(outcome.items[1].link, "http://a.example/2");
  EXPECT_EQ(outcome.items[1].enclosureUrl, "");
  EXPECT_EQ(outcome.items[1].enclosureLength, "");
  EXPECT_EQ(outcome.items[1].enclosureType, "");

  // "media:title" matches by its local name, so "First" is taken and then replaced by the later
  // title.
  EXPECT_EQ(outcome.items[2].title, "Second title");
  // A description inside the link is kept out of it, unlike the text of the unknown element in the
  // item before.
  EXPECT_EQ(outcome.items[2].link, "http://a.example/3");
  EXPECT_EQ(outcome.items[2].enclosureUrl, "http://a.example/3b.ogg");
  // The second enclosure overwrites only the attributes it has. It brings a type and a URL but no
  // length, so the "1" of the first one stays.
  EXPECT_EQ(outcome.items[2].enclosureLength, "1");
  EXPECT_EQ(outcome.items[2].enclosureType, "audio/ogg");
}

TEST(FastRssParser, KeepsTheCompletedItemsOfAFailedParse)
{
  const std::string good = "<item><title>One</title></item><item><title>Two</title></item>";
  struct Case {
    const char* what;
    std::string text;
    size_t items;
  };
  // An item counts once its end tag was read. "&nbsp;" and "&copy;" are HTML names that XML does
  // not predefine, so parsing stops there: after two items in the first case, and before any in
  // the second, although two good ones follow. The truncated text is cut before "</channel>" and
  // ends inside a third item.
  const Case cases[] = {
      {"undefined entity", feed(good + "<item><title>Three&nbsp;x</title></item>"), 2},
      {"entity in an earlier item", feed("<item><title>&copy;</title></item>" + good), 0},
      {"truncated in an item", feed(good).substr(0, feed(good).find("</channel>")) + "<item><title>Thr", 2},
      {"not xml", "HTTP/1.1 502 Bad Gateway", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = readFast(c.text);
    EXPECT_FALSE(outcome.parsed) << c.what;
    EXPECT_EQ(outcome.items.size(), c.items) << c.what;
  }
}

// Both readers see the same items; only the lean one leaves descriptions out.
TEST(FastRssParser, AgreesWithTheProgressReaderButForDescriptions)
{
  std::string many;
  // Every third item has an enclosure, so the two after it would show one carried over by either
  // reader.
  for (int i = 0; i < 500; ++i) {
    const std::string n = std::to_string(i);
    many += "<item><title>Item " + n + "</title><link>http://a.example/" + n + "</link><description>D" + n +
            "</description>" + (i % 3 == 0 ? "<enclosure url=\"http://a.example/" + n + ".mp3\" type=\"audio/mpeg\"/>" : "") +
            "</item>\n";
  }
  const std::string text = feed(many);
  const Outcome fast = readFast(text);
  RssFeedParser progressReader;
  std::vector<RssItem> full;
  ASSERT_TRUE(fast.parsed);
  ASSERT_TRUE(RssFeedParse(progressReader, text, full));
  ASSERT_EQ(fast.items.size(), full.size());
  // The sizes were asserted equal, so one index serves both lists.
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(fast.items[i].title, full[i].title);
    EXPECT_EQ(fast.items[i].link, full[i].link);
    EXPECT_EQ(fast.items[i].enclosureUrl, full[i].enclosureUrl);
    EXPECT_EQ(fast.items[i].enclosureType, full[i].enclosureType);
    EXPECT_EQ(full[i].description, "D" + std::to_string(i));
    EXPECT_EQ(fast.items[i].description, "");
  }
}

TEST(FastRssParser, FetchesNothingAndExpandsNoDeclaredEntity)
{
  // Expanded, "b" would be the digits ten times over and "file" the content of a local file.
  // Whether the parse succeeds is left open; the rule is that neither text reaches a title.
  const Outcome outcome = readFast(
      "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"http://127.0.0.1:9/rss.dtd\" ["
      "<!ENTITY a \"0123456789\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY file SYSTEM \"file:///etc/passwd\">]>"
      "<rss><channel><item><title>x&b;y&file;z</title></item></channel></rss>");
  for (const RssItem& item : outcome.items) {
    EXPECT_EQ(item.title.find("0123"), std::string::npos);
    EXPECT_EQ(item.title.find("root:"), std::string::npos);
  }
}

// Servers put a blank line, white space or a byte-order mark before the declaration; both
// readers pass over them. A declaration after other text stays an error.
TEST(FastRssParser, ReadsFeedsWithWhiteSpaceOrAByteOrderMarkBeforeTheDeclaration)
{
  const std::string items = "<item><title>One</title>"
                            "<enclosure url=\"http://a.example/1.m4a\" type=\"audio/mp4\"/></item>"
                            "<item><title>Two</title></item>";
  struct sCase {
    const char* name;
    std::string lead;
  };
  const sCase cases[] = {
      {"nothing", ""},
      {"a blank line", "\n"},
      {"blank lines with CR LF", "\r\n\r\n"},
      {"spaces and tabs", "  \t "},
      {"a byte-order mark", "\xEF\xBB\xBF"},
      {"a byte-order mark and a blank line", "\xEF\xBB\xBF\r\n"},
      {"a blank line and a byte-order mark", "\n\xEF\xBB\xBF"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The built feed begins with its declaration, so the lead stands directly before it.
    const std::string text = c.lead + feed(items);
    const Outcome fast = readFast(text);
    EXPECT_TRUE(fast.parsed);
    ASSERT_EQ(fast.items.size(), 2u);
    EXPECT_EQ(fast.items[0].enclosureUrl, "http://a.example/1.m4a");
    EXPECT_EQ(fast.items[1].title, "Two");
    RssFeedParser progressReader;
    std::vector<RssItem> full;
    EXPECT_TRUE(RssFeedParse(progressReader, text, full));
    EXPECT_EQ(full.size(), 2u);
  }
  EXPECT_FALSE(readFast("x" + feed(items)).parsed);
  EXPECT_EQ(xmlDocumentStart(""), 0u);
  // The space is skipped, but two of the mark's three bytes are no byte-order mark, so the
  // document starts at offset 1.
  EXPECT_EQ(xmlDocumentStart(" \xEF\xBB"), 1u);
}
