// The library list node: the OPML's direct outlines, OPDS libraries as children (DAISY Online
// ones wait for their client), lower-case schemes alone fetched, and the serialised form that
// the navigator stores, which must read back every byte.
#include "internet/nodes/LibrariesListNode.h"
#include "internet/nodes/OPDSCatalogNode.h"
#include "internet/nodes/tests/nodes_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace nodes_test;

namespace {

using Library = cFakeCatalogService::Library;

// Follows a library list from OPML text to the node's triples, its children and its stored form.
// The fake catalogue publishes the list, the node reads it into title, address and type, and the
// OPDS ones become children when it is opened. Opening uses a list already held, and removing the
// children drops that list, so the next opening reads the source again. Serialising carries the
// source, list, title and spoken label to another node without the network. The two helpers turn
// published libraries into comparable triples and fill a node straight from text.
std::vector<TextTriple> triples(const std::vector<Library>& libraries)
{
  std::vector<TextTriple> out;
  for (const Library& library : libraries) out.push_back({library.title, library.serverUrl, library.type});
  return out;
}

// A node whose list was read from the OPML text.
bool parsed(LibrariesListNode& node, const std::string& opml)
{
  // The document belongs to this function and is freed before the caller looks at the node, so the
  // node must hold copies of the texts. Text that does not parse gives false, the same as a list
  // the node refuses.
  xmlDocPtr document = parseCatalogXml(opml);
  if (!document) return false;
  const bool ok = LibrariesListNode::parseLibraries(&node, document);
  xmlFreeDoc(document);
  return ok;
}

class cLibrariesListTest : public cNodesTest {};

TEST_F(cLibrariesListTest, OpdsLibrariesBecomeChildrenAndTheRestMakeNone)
{
  // The type is compared with case, so "opds" makes no child. All four libraries stay in the
  // node's list, though, so list and child positions differ: child 1 is the fourth library.
  const std::vector<Library> libraries = {
      {"Первая", m_secure.url("/lib1/opds"), "OPDS"},
      {"Daisy", "https://daisy.example/service", "DaisyOnline"},
      {"Other", "https://x.example/", "opds"},
      {"Вторая", "https://lib2.example/opds", "OPDS"},
  };
  LibrariesListNode node(cp1251("Онлайн библиотеки"), m_catalog->serveLibraries("/libs.opml", libraries));
  EXPECT_EQ(node.nodeKind(), eNodeList);
  node.createChildren();
  ASSERT_EQ(node.childCount(), 2);
  EXPECT_EQ(node.child(0)->title(), cp1251("Первая"));
  EXPECT_EQ(node.child(1)->title(), cp1251("Вторая"));
  auto* first = dynamic_cast<OPDSCatalogNode*>(node.child(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->catalogUrl(), m_secure.url("/lib1/opds"));
  EXPECT_EQ(node.libraries(), triples(libraries));
  // An opened node keeps its children; leaving drops list and children.
  node.createChildren();
  EXPECT_EQ(node.childCount(), 2);
  EXPECT_EQ(m_catalog->pageRequests("/libs.opml"), 1u);
  node.removeChildren();
  EXPECT_EQ(node.childCount(), 0);
  EXPECT_TRUE(node.libraries().empty());
  EXPECT_EQ(said(), Ids{});
}

TEST_F(cLibrariesListTest, NoLibrariesSaysTheNoLibrariesPrompt)
{
  // An empty list, an HTTP error and broken XML should look the same to the user.
  m_catalog->failPage("/gone.opml", 404);
  const std::string sources[] = {m_catalog->serveLibraries("/empty.opml", {}), m_secure.url("/gone.opml"),
                                 m_catalog->serveOpdsPage("/notxml.opml", "<opml><body>")};
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    LibrariesListNode node("libs", source);
    node.createChildren();
    EXPECT_EQ(node.childCount(), 0);
    node.sayEmpty();
    // Exactly one prompt is expected, so createChildren() itself must stay silent, even after the
    // 404.
    EXPECT_EQ(said(), Ids{"NO_INET_LIBS"});
  }
}

TEST_F(cLibrariesListTest, OnlyLowerCaseSchemesAreFetched)
{
  const std::string url = m_catalog->serveLibraries("/libs.opml", {{"L", "https://l.example/", "OPDS"}});
  m_root.writeFile("/Internal Card/libs.opml", cFakeCatalogService::librariesOpml({{"F", "https://f.example/", "OPDS"}}));
  // Only the five letters of the scheme change. The address still names a page that exists, so
  // zero requests show that the node did not ask, not that the server was missing.
  std::string capital = url;
  capital.replace(0, 5, "HTTPS");
  struct sCase {
    std::string source;
    bool loaded;
    std::string title;
    size_t requests;
  };
  // The file and the page hold different titles, F and L, so the title tells which source was
  // read.
  const sCase cases[] = {
      {url, true, "L", 1},
      {capital, false, "", 0},
      {"/Internal Card/libs.opml", true, "F", 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.source);
    // The server's count grows from case to case, so each case compares with its own starting
    // value.
    const size_t before = m_catalog->pageRequests("/libs.opml");
    LibrariesListNode node("libs", c.source);
    EXPECT_EQ(LibrariesListNode::loadLibraries(&node, c.source), c.loaded);
    EXPECT_EQ(m_catalog->pageRequests("/libs.opml"), before + c.requests);
    if (c.loaded) {
      ASSERT_EQ(node.libraries().size(), 1u);
      EXPECT_EQ(node.libraries()[0].first, c.title);
    }
  }
}

TEST(LibrariesOpml, OnlyDirectOutlinesOfTheBodyAreRead)
{
  // "Nested" lies inside another outline and "Outside" lies after the body, so both are left out.
  // "B" is kept with empty strings for its missing address and type.
  LibrariesListNode node("libs", "");
  ASSERT_TRUE(parsed(node, "<opml><body>"
                           "<outline title=\"A\" serverUrl=\"https://a/\" type=\"OPDS\">"
                           "<outline title=\"Nested\" serverUrl=\"https://n/\" type=\"OPDS\"/></outline>"
                           "<outline title=\"B\"/>"
                           "</body><outline title=\"Outside\" type=\"OPDS\"/></opml>"));
  EXPECT_EQ(node.libraries(), (std::vector<TextTriple>{{"A", "https://a/", "OPDS"}, {"B", "", ""}}));
  // A list without outlines reads as nothing and empties an earlier list.
  EXPECT_FALSE(parsed(node, "<opml><body/></opml>"));
  EXPECT_TRUE(node.libraries().empty());
}

TEST(LibrariesSerialised, EveryFieldSurvivesTheRoundTrip)
{
  // Holds the characters the stored form uses for itself, and "%3a", which already looks like an
  // escape. If the percent sign were not escaped too, that text would read back as a colon.
  const std::string awkward = "a:b*c\\d%e%3a%%";
  const std::vector<Library> libraries = {
      {awkward, "https://u:p@x/" + awkward, awkward},
      {"", "", ""},
      {"Библиотека", "https://lib/opds", "OPDS"},
  };
  LibrariesListNode node(cp1251("Онлайн:*\\% библиотеки"), "https://cat/libs?a=1:2*3");
  ASSERT_TRUE(parsed(node, cFakeCatalogService::librariesOpml(libraries)));
  const std::string text = LibrariesListNode::serialize(&node);
  // Three colons separate four fields: source, libraries, title and label. Colons within the
  // values, as in "https:", must therefore be escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), ':'), 3);

  // Starts with another source to show that restoring replaces it.
  LibrariesListNode restored("", "old");
  ASSERT_TRUE(LibrariesListNode::restore(&restored, text));
  EXPECT_EQ(restored.libraries(), triples(libraries));
  EXPECT_EQ(restored.source(), node.source());
  EXPECT_EQ(restored.title(), node.title());
  EXPECT_EQ(restored.spokenLabel(), "");
  EXPECT_EQ(restored.childCount(), 0);
  EXPECT_EQ(LibrariesListNode::serialize(&restored), text);

  // A spoken label is kept too.
  ASSERT_TRUE(LibrariesListNode::restore(&restored, "src:t%5ct%5ct:title:lab%3ael"));
  // %3a reads back as a colon. In the libraries field %5c is a backslash, which divides title,
  // address and type, so "t%5ct%5ct" is one library of three fields.
  EXPECT_EQ(restored.spokenLabel(), "lab:el");
  EXPECT_EQ(restored.libraries(), (std::vector<TextTriple>{{"t", "t", "t"}}));
}

TEST(LibrariesSerialised, TextsThatDoNotReadBackAreRefused)
{
  LibrariesListNode empty("libs", "https://cat/libs");
  const std::string emptyText = LibrariesListNode::serialize(&empty);
  // A valid text would be "a:b%5cc%5cd:t:l", and each handwritten case departs from it in one
  // place. A node without libraries can be serialised, but its text is refused on restoring. A
  // library of three empty strings is different and survives, as the round trip above shows.
  const std::string cases[] = {
      emptyText,          // no libraries: one empty piece without three fields
      "a:b%5cc%5cd:t",    // three fields
      "a:b%5cc%5cd:t:l:", // five fields
      "a:b%5cc:t:l",      // a library of two fields
      "a:b%5cc%5cd%5ce:t:l",
      "%zz:b%5cc%5cd:t:l",  // a source that does not decode
      "a:b%5cc%5cd:%g:l",   // a title that does not decode
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    LibrariesListNode node("libs", "keep");
    EXPECT_FALSE(LibrariesListNode::restore(&node, text));
  }
}

TEST_F(cLibrariesListTest, ARestoredListOpensWithoutTheOpmlAndReadsItAfterLeaving)
{
  // The page fails from the start, so the child of the first opening can only come from the
  // restored list. After leaving, that list is gone and the restored source is fetched: one
  // request, which fails, and no children.
  m_catalog->failPage("/libs.opml", 503);
  LibrariesListNode stored("libs", m_secure.url("/libs.opml"));
  ASSERT_TRUE(parsed(stored, cFakeCatalogService::librariesOpml({{"L", "https://l.example/opds", "OPDS"}})));
  LibrariesListNode node("", "");
  ASSERT_TRUE(LibrariesListNode::restore(&node, LibrariesListNode::serialize(&stored)));
  node.createChildren();
  ASSERT_EQ(node.childCount(), 1);
  EXPECT_EQ(m_catalog->pageRequests("/libs.opml"), 0u);
  node.removeChildren();
  node.createChildren();
  EXPECT_EQ(node.childCount(), 0);
  EXPECT_EQ(m_catalog->pageRequests("/libs.opml"), 1u);
}

}  // namespace
