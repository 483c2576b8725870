// The bookshelf synchronisation of a library's first opening: the service's issued books are
// stored, books the device added are issued, books the service no longer lists are deleted,
// books marked for removal are returned while listed and deleted either way; a refused request
// or an unreadable bookshelf opens the library without children.
#include "online/daisyonline/DaisyOnlineChoiceNode.h"

#include "online/daisyonline/tests/daisy_choice_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace daisy_choice_test;

namespace {

class cDaisyShelfSyncTest : public cDaisyChoiceTest {
protected:
  // Stored books of the library: content id -> status.
  std::map<std::string, int> shelfStatuses()
  {
    std::vector<InetBookShelfEntry> books;
    storage()->iBook_GetAll(libref(), eInetBookLibrary, books);
    std::map<std::string, int> out;
    for (const InetBookShelfEntry& book : books) out[book.contentId] = book.shelveStatus;
    return out;
  }

  // The content ids the calls of `operation` named.
  std::vector<std::string> contentIds(const std::string& operation)
  {
    std::vector<std::string> out;
    for (const auto& call : m_server->calls(operation)) {
      const size_t start = call.body.find("contentID>");
      const size_t end = call.body.find('<', start);
      if (start != std::string::npos && end != std::string::npos) out.push_back(call.body.substr(start + 10, end - start - 10));
    }
    return out;
  }

  void addBooks()
  {
    for (const char* id : {"b1", "b2", "b3", "b4", "b5", "b6"}) ASSERT_NO_FATAL_FAILURE(addBook(book(id, std::string("Book ") + id)));
  }
};

TEST_F(cDaisyShelfSyncTest, TheDeviceShelfFollowsTheServiceAndSendsWhatTheDeviceDecided)
{
  addBooks();
  // Issued on the service: b1 (new to the device), b2 (stored), b3 (marked for removal here).
  m_server->setIssued({"b1", "b2", "b3"});
  store("b2", eShelveOnShelf);
  store("b3", eShelveToRemove);
  // Not issued: b4 (returned elsewhere), b5 (added here), b6 (marked for removal here).
  store("b4", eShelveOnShelf);
  store("b5", eShelveToIssue);
  store("b6", eShelveToRemove);
  heard();

  auto root = makeRoot();
  root->createChildren();
  EXPECT_EQ(root->childCount(), 3);
  const Ids said = heardTill("DONE");
  EXPECT_EQ(std::count(said.begin(), said.end(), "SHELVE_SYNC"), 1) << ::testing::PrintToString(said);
  EXPECT_EQ(said.back(), "DONE");
  EXPECT_EQ(contentIds("issueContent"), (std::vector<std::string>{"b5"}));
  EXPECT_EQ(contentIds("returnContent"), (std::vector<std::string>{"b3"}));
  EXPECT_EQ(shelfStatuses(), (std::map<std::string, int>{{"b1", 2}, {"b2", 2}, {"b5", 2}}));
  EXPECT_EQ(m_server->issued(), (std::vector<std::string>{"b1", "b2", "b5"}));

  // The stored newcomer carries the service's playlist of its resources.
  std::string info;
  const std::string playlist = storage()->GetLgkContent2ByLibrefAndContentId(libref(), "b1", info);
  EXPECT_EQ(playlist.rfind("#GUID={", 0), 0u);
  EXPECT_NE(playlist.find("#Title=Book b1\n"), std::string::npos);
  EXPECT_NE(playlist.find(m_server->url("/books/b1/fragment1.mp3") + "\t#size="), std::string::npos);
}

TEST_F(cDaisyShelfSyncTest, AShelfInLineSyncsSilentlyAlsoWhenEmpty)
{
  addBooks();
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty" : "one book");
    // A new user's bookshelf is empty on both sides: the library opens all the same.
    m_server->setIssued(empty ? std::vector<std::string>{} : std::vector<std::string>{"b1"});
    if (!empty) store("b1", eShelveOnShelf);
    heard();
    auto root = makeRoot();
    root->createChildren();
    EXPECT_EQ(root->childCount(), 3);
    const Ids said = heard();
    for (const char* id : {"SHELVE_SYNC", "DONE", "GET_SHELVE_FAILED"})
      EXPECT_EQ(std::count(said.begin(), said.end(), id), 0) << id;
    EXPECT_EQ(m_server->count("issueContent") + m_server->count("returnContent"), 0u);
    EXPECT_EQ(shelf().size(), empty ? 0u : 1u);
  }
}

TEST_F(cDaisyShelfSyncTest, ARefusedRequestSaysErrorAndTheNextOpeningSkipsLogOnAndSync)
{
  addBooks();
  struct Case {
    const char* refused;
    std::vector<std::string> issued;
    std::map<std::string, int> before;
    std::map<std::string, int> after;
  };
  // A refused issue keeps the book to be issued, also when it is the only change and so the
  // only thing to tell; a refused return still deletes the book here.
  const Case cases[] = {
      {"issueContent", {}, {{"b5", 1}}, {{"b5", 1}}},
      {"issueContent", {"b1"}, {{"b5", 1}}, {{"b1", 2}, {"b5", 1}}},
      {"returnContent", {"b1", "b3"}, {{"b3", 3}}, {{"b1", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + " of " + std::to_string(c.issued.size()) + " issued");
    for (const auto& [id, status] : shelfStatuses()) storage()->iBook_Delete(libref(), id);
    for (const auto& [id, status] : c.before) store(id, status);
    m_server->setIssued(c.issued);
    m_server->refuse(c.refused, true);
    heard();
    auto root = makeRoot();
    root->createChildren();
    const Ids said = heardTill("ERROR", true);
    EXPECT_EQ(said, (Ids{"SHELVE_SYNC", "ERROR"}));
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(shelfStatuses(), c.after);
    m_server->refuse(c.refused, false);

    // The session stays: the next opening only asks the root question.
    m_server->clearCalls();
    root->createChildren();
    EXPECT_EQ(root->childCount(), 3);
    EXPECT_EQ(operations(), (Ids{"getQuestions"}));
  }
}

TEST_F(cDaisyShelfSyncTest, AnUnreadableBookshelfOpensNothingUntilTheNextTry)
{
  addBooks();
  m_server->setIssued({"b1"});
  store("b4", eShelveOnShelf);
  m_server->answerRawNext("getContentList", "busy");
  heard();
  auto root = makeRoot();
  root->createChildren();
  EXPECT_EQ(heardTill("GET_SHELVE_FAILED").back(), "GET_SHELVE_FAILED");
  EXPECT_EQ(root->childCount(), 0);
  EXPECT_EQ(shelfStatuses(), (std::map<std::string, int>{{"b4", 2}})) << "nothing deleted on a guess";
  m_server->clearCalls();
  root->createChildren();
  EXPECT_EQ(root->childCount(), 3);
  EXPECT_EQ(operations(), (Ids{"getQuestions"}));
}

}  // namespace
