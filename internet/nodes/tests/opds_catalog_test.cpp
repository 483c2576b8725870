// The catalogue feed node: paging by next links resolved against the first page, bounded
// against loops; an HTTP error on any page empties the node; the link-type table and the
// authors line; feeds parsed without DTDs or entity substitution.
#include "internet/nodes/OPDSCatalogNode.h"
#include "internet/nodes/LibrariesListNode.h"
#include "internet/nodes/tests/nodes_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nodes_test;

namespace {

using Feed = cFakeCatalogService::FeedEntry;
using Link = cFakeCatalogService::FeedLink;

// Exercises the catalogue node over the fake server, and its feed parser alone on text. A page is
// parsed into a document, its entries become children through the link-type table, and the address
// of the next page is handed back for the node to follow. Paging ends when there is no next page,
// when the links loop or when the page limit is reached. An HTTP error on a later page drops the
// children gathered so far, while a later page that does not parse leaves them. The table tests
// skip the network and free each document themselves.
constexpr char kNavigation[] = "application/atom+xml;profile=opds-catalog;kind=navigation";

// A page of `count` sub-catalogue entries titled prefix + number.
std::vector<Feed> sections(const std::string& prefix, int count)
{
  // The addresses are rooted, so "a1" leads to /opds/a1 whatever folder the page is served from.
  std::vector<Feed> page;
  for (int i = 1; i <= count; ++i)
    page.push_back({prefix + std::to_string(i), {}, {{kNavigation, "/opds/" + prefix + std::to_string(i), ""}}});
  return page;
}

// Gives titles as the nodes hold them, in Windows-1251, so expected titles outside ASCII go
// through cp1251() first.
std::vector<std::string> titles(const VoiceMenuNode& node)
{
  std::vector<std::string> out;
  for (int i = 0; i < node.childCount(); ++i) out.push_back(node.child(i)->title());
  return out;
}

class cOpdsCatalogTest : public cNodesTest {};

TEST_F(cOpdsCatalogTest, PagesChainedByNextLinksGiveAllChildrenInOrder)
{
  for (const auto form : {cFakeCatalogService::eNextRelative, cFakeCatalogService::eNextAbsolute}) {
    SCOPED_TRACE(form);
    // Each form gets its own folder because requests are counted by path, and a shared one would
    // mix the counts of both rounds.
    const std::string folder = form == cFakeCatalogService::eNextRelative ? "/rel/" : "/abs/";
    const std::string first =
        m_catalog->serveOpdsFeed(folder + "opds/", {sections("a", 2), sections("b", 1), sections("c", 2)}, form);
    OPDSCatalogNode node(cp1251("Сивракаталог"), first);
    EXPECT_EQ(node.nodeKind(), eNodeList);
    node.createChildren();
    // Pages of two, one and two entries give five children, so child 4 below is the last entry of
    // the third page.
    EXPECT_EQ(titles(node), (std::vector<std::string>{"a1", "a2", "b1", "c1", "c2"}));
    for (int page = 2; page <= 3; ++page)
      EXPECT_EQ(m_catalog->pageRequests(folder + "opds/page/" + std::to_string(page)), 1u) << page;
    // Children are sub-catalogues on the first page's server, with the node as parent.
    auto* sub = dynamic_cast<OPDSCatalogNode*>(node.child(4));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->catalogUrl(), m_secure.url("/opds/c2"));
    EXPECT_EQ(sub->parent(), &node);
    // Opening again fetches the whole feed anew after the children were dropped.
    node.removeChildren();
    EXPECT_EQ(node.childCount(), 0);
    node.createChildren();
    EXPECT_EQ(node.childCount(), 5);
  }
  EXPECT_EQ(said(), Ids{});
}

TEST_F(cOpdsCatalogTest, AnHttpErrorOnALaterPageEmptiesTheNode)
{
  // The first page alone would give three children. They must go when page 2 fails, so that a
  // partial catalogue is not shown as the whole.
  const std::string first = m_catalog->serveOpdsPage("/opds/", cFakeCatalogService::opdsFeed(sections("a", 3), "page/2"));
  m_catalog->failPage("/opds/page/2", 404);
  OPDSCatalogNode node("root", first);
  node.createChildren();
  EXPECT_EQ(node.childCount(), 0);
  EXPECT_EQ(m_catalog->pageRequests("/opds/page/2"), 1u);
}

TEST_F(cOpdsCatalogTest, ABrokenLaterPageKeepsTheChildrenGathered)
{
  const std::string first = m_catalog->serveOpdsPage("/opds/", cFakeCatalogService::opdsFeed(sections("a", 2), "page/2"));
  // Served without an HTTP error but cut off inside an entry, so it is the parsing that fails.
  // Unlike the 404 above, this keeps what the first page gave.
  m_catalog->serveOpdsPage("/opds/page/2", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>");
  OPDSCatalogNode node("root", first);
  node.createChildren();
  EXPECT_EQ(titles(node), (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(cOpdsCatalogTest, NextLinksThatLoopEndThePagingKeepingTheChildren)
{
  // A page naming itself as next, and two pages naming each other.
  const std::string self = m_catalog->serveOpdsPage("/self/", cFakeCatalogService::opdsFeed(sections("s", 2), ""));
  // Served a second time because the page's full address is known only after the first call
  // returns it.
  m_catalog->serveOpdsPage("/self/", cFakeCatalogService::opdsFeed(sections("s", 2), self));
  m_catalog->serveOpdsPage("/pair/", cFakeCatalogService::opdsFeed(sections("p", 1), "page/2"));
  // Resolved against the first page, "../pair/" leads back to /pair/ and closes the loop. Against
  // page 2's own address it would lead to /pair/pair/.
  m_catalog->serveOpdsPage("/pair/page/2", cFakeCatalogService::opdsFeed(sections("q", 1), "../pair/"));
  struct sCase {
    std::string path;
    std::vector<std::string> titles;
  };
  const sCase cases[] = {{"/self/", {"s1", "s2"}}, {"/pair/", {"p1", "q1"}}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t before = m_catalog->pageRequests(c.path);
    OPDSCatalogNode node("root", m_secure.url(c.path));
    node.createChildren();
    EXPECT_EQ(titles(node), c.titles);
    // One more request than before shows that the first page was not fetched again when the loop
    // came back to it.
    EXPECT_EQ(m_catalog->pageRequests(c.path), before + 1);
  }
}

TEST_F(cOpdsCatalogTest, PagingStopsAfterTwoHundredPages)
{
  std::vector<std::vector<Feed>> pages;
  // One entry per page makes the child count equal the number of pages read. There is one page
  // more than the limit, so the zero requests checked at the end are for a page that exists and is
  // linked.
  for (int i = 1; i <= kOpdsMaxPages + 1; ++i) pages.push_back({{"e" + std::to_string(i), {}, {{kNavigation, "x", ""}}}});
  OPDSCatalogNode node("root", m_catalog->serveOpdsFeed("/long/", pages));
  node.createChildren();
  EXPECT_EQ(node.childCount(), kOpdsMaxPages);
  EXPECT_EQ(node.child(kOpdsMaxPages - 1)->title(), "e" + std::to_string(kOpdsMaxPages));
  EXPECT_EQ(m_catalog->pageRequests("/long/page/" + std::to_string(kOpdsMaxPages + 1)), 0u);
}

// One entry's links through the type table, without the network.
struct sLinkCase {
  const char* name;
  Feed entry;
  std::vector<std::string> titles;  // UTF-8
  const char* kind;                 // "catalog", "libraries", "plain" for every node made
  std::string url;                  // of the first node made, when it has one
};

TEST(OpdsLinkTable, EachLinkTypeMakesItsNodes)
{
  const std::string base = "https://cat.example/opds/root/";
  // Begins with a blank of its own, and the expected title puts another before it, so two blanks
  // stand between the third author and these words.
  const std::string others = " \xD0\xB8 \xD0\xB4\xD1\x80\xD1\x83\xD0\xB3\xD0\xB8\xD0\xB5";  // " и другие"
  // An FB2 link does not use its address and makes a node without one, while a libraries link
  // without an address makes none. The authors always lead the FB2 title, so an entry without
  // authors reads ". T". Relations must name a section: ".../sort/new" does, the bare ".../sort"
  // does not. Addresses resolve against /opds/root/, so "../sub?x=1" becomes /opds/sub?x=1. An
  // empty kind skips the checks of node class and address.
  const sLinkCase cases[] = {
      {"fb2 with four authors", {"Книга", {"Толстой", "Пушкин", "Гоголь", "Чехов"}, {{"application/fb2+zip", "b.zip", ""}}},
       {"Толстой,Пушкин,Гоголь " + others + ". Книга"}, "plain", ""},
      {"fb2 with three authors", {"T", {"A", "B", "C"}, {{"application/fb2+zip", "b.zip", "http://opds-spec.org/acquisition"}}},
       {"A,B,C. T"}, "plain", ""},
      {"fb2 without author or address", {"T", {}, {{"application/fb2+zip", "", ""}}}, {". T"}, "plain", ""},
      {"atom with profile, no rel", {"Раздел", {}, {{kNavigation, "../sub?x=1", ""}}}, {"Раздел"}, "catalog",
       "https://cat.example/opds/sub?x=1"},
      {"atom with a rel that names no section",
       {"T", {}, {{kNavigation, "sub", "alternate"}, {"application/atom+xml", "s", "related"}, {kNavigation, "s", "self"},
                  {kNavigation, "s", "start"}, {kNavigation, "s", "http://opds-spec.org/sort"},
                  {kNavigation, "s", "http://opds-spec.org/acquisition"}}},
       {}, "", ""},
      {"alternate then subsection", {"Жанры", {}, {{kNavigation, "/e/1", "alternate"}, {kNavigation, "genres", "subsection"}}},
       {"Жанры"}, "catalog", "https://cat.example/opds/root/genres"},
      {"subsection written with blanks and capitals", {"S", {}, {{kNavigation, "s", " Subsection "}}}, {"S"}, "catalog",
       "https://cat.example/opds/root/s"},
      {"OPDS sort relation", {"New", {}, {{kNavigation, "new", "http://opds-spec.org/sort/new"}}}, {"New"}, "catalog",
       "https://cat.example/opds/root/new"},
      {"OPDS facet and featured relations",
       {"F", {}, {{kNavigation, "f", "http://opds-spec.org/facet"}, {kNavigation, "f", "http://opds-spec.org/featured"}}},
       {"F", "F"}, "catalog", "https://cat.example/opds/root/f"},
      {"libraries list", {"Онлайн библиотеки", {}, {{"application/vnd.quorvane.kvra.libraries_opml", "/libs.opml", ""}}},
       {"Онлайн библиотеки"}, "libraries", "https://cat.example/libs.opml"},
      {"libraries without address", {"L", {}, {{"application/vnd.quorvane.kvra.libraries_opml", "", ""}}}, {}, "", ""},
      {"unknown and missing types", {"T", {}, {{"text/html", "a", ""}, {"", "b", ""}}}, {}, "", ""},
      {"type case differs", {"T", {}, {{"application/FB2+zip", "a", ""}}}, {}, "", ""},
      {"two links", {"T", {}, {{"application/atom+xml", "s", ""}, {"application/fb2+zip", "b", ""}}}, {"T", ". T"}, "", ""},
  };
  for (const sLinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = cFakeCatalogService::opdsFeed({c.entry});
    // An empty type in the case means no attribute at all.
    for (size_t at; (at = text.find("type=\"\" ")) != std::string::npos;) text.erase(at, 8);
    // Both patterns are eight characters long, one taking the blank after the attribute and the
    // other the blank before it, so the attributes left stay separated.
    for (size_t at; (at = text.find(" href=\"\"")) != std::string::npos;) text.erase(at, 8);
    xmlDocPtr document = parseCatalogXml(text);
    ASSERT_NE(document, nullptr);
    OPDSCatalogNode node("root", base);
    // Starts with a leftover value to show that a feed without a next link clears it; otherwise
    // the caller would go on to an old address.
    std::string next = "stale";
    // True is expected even for the cases that make no nodes: it says the feed was read, not that
    // it gave anything.
    EXPECT_TRUE(createNodesFromFeed(&node, document, next));
    // Freed before the children are checked, so their titles and addresses must not point into the
    // document.
    xmlFreeDoc(document);
    EXPECT_EQ(next, "");
    std::vector<std::string> expected;
    for (const std::string& title : c.titles) expected.push_back(cp1251(title));
    EXPECT_EQ(titles(node), expected);
    for (int i = 0; i < node.childCount(); ++i) {
      VoiceMenuNode* child = node.child(i);
      EXPECT_EQ(child->spokenLabel(), "");
      const std::string kind = c.kind;
      if (kind == "catalog") {
        auto* catalog = dynamic_cast<OPDSCatalogNode*>(child);
        ASSERT_NE(catalog, nullptr);
        EXPECT_EQ(catalog->catalogUrl(), c.url);
      } else if (kind == "libraries") {
        auto* libraries = dynamic_cast<LibrariesListNode*>(child);
        ASSERT_NE(libraries, nullptr);
        EXPECT_EQ(libraries->source(), c.url);
      } else if (kind == "plain") {
        // A book node must be neither of the two classes that open a further list.
        EXPECT_EQ(dynamic_cast<OPDSCatalogNode*>(child), nullptr);
        EXPECT_EQ(dynamic_cast<LibrariesListNode*>(child), nullptr);
        EXPECT_EQ(child->nodeKind(), eNodePlain);
      }
    }
  }
}

TEST_F(cOpdsCatalogTest, ACatalogueAsPublicServersWriteItGivesItsSectionsAndBooks)
{
  // The first page gives two sections and its next link leads to a third, so "Жанры" is child 1.
  const std::string root = m_catalog->serveRealOpdsPage(
      "/lib/opds/", {{"Новинки", "/lib/opds/new", "http://opds-spec.org/sort/new"}, {"Жанры", "/lib/opds/genres"}},
      {}, "/lib/opds/page2");
  m_catalog->serveRealOpdsPage("/lib/opds/page2", {{"Авторы", "/lib/opds/authors"}}, {});
  OPDSCatalogNode node("root", root);
  node.createChildren();
  EXPECT_EQ(titles(node), (std::vector<std::string>{cp1251("Новинки"), cp1251("Жанры"), cp1251("Авторы")}));
  auto* genres = dynamic_cast<OPDSCatalogNode*>(node.child(1));
  ASSERT_NE(genres, nullptr);
  EXPECT_EQ(genres->catalogUrl(), m_secure.url("/lib/opds/genres"));

  // A section of books: one entry per book, from its FB2 acquisition link alone.
  m_catalog->serveRealOpdsPage("/lib/opds/genres", {},
                               {{"Mãe de utente é Raríssimas", {"José Saramago"}, "b1"},
                                {"Дубровский", {"Пушкин", "Лермонтов", "Гоголь", "Чехов"}, "b2"}});
  // The child fetches its own address when it is opened, so its page needed serving only before
  // this call and not when the child was made.
  genres->createChildren();
  // Letters that Windows-1251 lacks lose their accents, so "Mãe" becomes "Mae", instead of being
  // dropped. The second book has four authors: three are named, and the fourth gives way to the
  // closing words.
  EXPECT_EQ(titles(*genres), (std::vector<std::string>{"Jose Saramago. Mae de utente e Rarissimas",
                                                       cp1251("Пушкин,Лермонтов,Гоголь  и другие. Дубровский")}));
  EXPECT_EQ(genres->child(0)->nodeKind(), eNodePlain);
  EXPECT_EQ(m_catalog->pageRequests("/lib/opds/genres"), 1u);
  EXPECT_EQ(said(), Ids{});
}

TEST(OpdsLinkTable, TheNextLinkResolvesAgainstTheCatalogueUrl)
{
  struct sCase {
    std::string next;
    std::string expected;
  };
  // A relative address replaces the last part of the path, so "page/2" takes the place of
  // start.xml. An empty address is not the same as no next link: it resolves to the catalogue's
  // own address, which makes the loop check necessary.
  const sCase cases[] = {
      {"page/2", "https://cat.example/opds/page/2"},
      {"/top?p=3", "https://cat.example/top?p=3"},
      {"http://other.example/feed", "http://other.example/feed"},
      {"", "https://cat.example/opds/start.xml"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.next);
    std::string text = cFakeCatalogService::opdsFeed({}, "NEXT");
    // The marker is swapped in the finished text, so that each address, even the empty one, stands
    // in the link as written.
    text.replace(text.find("NEXT"), 4, c.next);
    xmlDocPtr document = parseCatalogXml(text);
    ASSERT_NE(document, nullptr);
    OPDSCatalogNode node("root", "https://cat.example/opds/start.xml");
    std::string next;
    EXPECT_TRUE(createNodesFromFeed(&node, document, next));
    xmlFreeDoc(document);
    EXPECT_EQ(next, c.expected);
  }
}

TEST(OpdsLinkTable, FeedsAreReadWithoutDtdsOrEntitySubstitution)
{
  // Both entries have an FB2 link and no author, so the title is ". " followed by the entry's
  // title text. If the entity were replaced, the second would read ". expanded" and the first
  // would show the contents of the file.
  const char* kFeeds[] = {
      // An external entity would read a local file; an internal one would be expanded.
      "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>&x;</title>"
      "<link type=\"application/fb2+zip\" href=\"b\"/></entry></feed>",
      "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY x \"expanded\">]>"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>&x;</title>"
      "<link type=\"application/fb2+zip\" href=\"b\"/></entry></feed>",
  };
  for (const char* text : kFeeds) {
    xmlDocPtr document = parseCatalogXml(text);
    // A document type declaration alone does not make a feed fail: it still parses and its entry
    // still gives a node.
    ASSERT_NE(document, nullptr);
    OPDSCatalogNode node("root", "https://cat.example/");
    std::string next;
    EXPECT_TRUE(createNodesFromFeed(&node, document, next));
    xmlFreeDoc(document);
    ASSERT_EQ(node.childCount(), 1);
    EXPECT_EQ(node.child(0)->title(), ". ");
  }
  std::string error;
  // Mismatched tags give no document, so there is nothing to free, and the reason comes back
  // through the optional second argument.
  EXPECT_EQ(parseCatalogXml("<feed><entry></feed>", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
