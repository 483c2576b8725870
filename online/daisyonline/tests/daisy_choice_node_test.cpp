// The library's menu nodes against the fake DAISY Online library: the root logs on once and
// offers the service's menu (a voice search before a typed one, the bookshelf entry on the
// marked host), searches are answered by typing, speaking or recording, answers the node cannot
// use give no children, a refused log-on leaves no session behind, and the library list makes
// a root only for a library whose log-on is stored.
#include "online/daisyonline/DaisyOnlineChoiceNode.h"

#include "internet/nodes/LibrariesListNode.h"
#include "online/daisyonline/DaisyOnlineClient.h"
#include "online/daisyonline/DaisyOnlineContentNode.h"
#include "online/daisyonline/tests/daisy_choice_fixture.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/win32any/path_utils.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace daisy_choice_test;

namespace {

class cDaisyChoiceNodeTest : public cDaisyChoiceTest {};

// Follows one root from log-on to log-off. The server's calls are cleared before each later stage,
// so that every list of operations shows that stage alone.
TEST_F(cDaisyChoiceNodeTest, TheRootLogsOnOnceAndOffersAVoiceThenATypedSearch)
{
  ASSERT_NO_FATAL_FAILURE(addBook(book("b1", "Война и мир")));
  auto root = makeRoot();
  root->createChildren();
  // The getContentList in the middle is the shelf synchronisation, which runs between log-on and
  // the first question. Nothing is issued here, so it makes no further calls.
  EXPECT_EQ(operations(), (Ids{"logOn", "getServiceAttributes", "setReadingSystemAttributes", "getContentList",
                               "getQuestions"}));
  ASSERT_EQ(root->childCount(), 3);
  struct Expected {
    const char* title;
    const char* value;
  };
  // The service's one "search" choice appears twice, voice first. The typed twin has a value of
  // its own by which the node tells them apart.
  const Expected expected[] = {{"Голосовой поиск книг", "search"},
                               {"Текстовый поиск книг", "search_keyboard_input"},
                               {"Новые поступления", "new_books"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* choice = dynamic_cast<DaisyOnlineChoiceNode*>(root->child(i));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->title(), cp1251(expected[i].title));
    EXPECT_EQ(choice->value(), expected[i].value);
    EXPECT_EQ(choice->questionId(), "root");
    // The children borrow the root's client. Were one of them to own it, the session would end
    // with that child.
    EXPECT_EQ(choice->client(), root->client());
    EXPECT_FALSE(choice->ownsClient());
  }
  EXPECT_TRUE(root->ownsClient());

  // A choice lists its content; the root, opened again, asks its question without a new log-on.
  auto* newBooks = root->child(2);
  newBooks->createChildren();
  ASSERT_EQ(newBooks->childCount(), 1);
  EXPECT_NE(dynamic_cast<DaisyOnlineContentNode*>(newBooks->child(0)), nullptr);
  EXPECT_EQ(newBooks->child(0)->title(), cp1251("Война и мир"));
  // Dropping the children leaves the client in place, which is why the next opening sends
  // getQuestions alone.
  root->removeChildren();
  EXPECT_EQ(root->childCount(), 0);
  m_server->clearCalls();
  root->createChildren();
  EXPECT_EQ(operations(), (Ids{"getQuestions"}));
  EXPECT_EQ(root->childCount(), 3);

  // The root logs off as it goes.
  m_server->clearCalls();
  root.reset();
  EXPECT_EQ(operations(), (Ids{"logOff"}));
}

TEST_F(cDaisyChoiceNodeTest, TheMarkedHostGetsABookshelfEntryThatReadsTheIssuedListItself)
{
  // The second argument puts the book on the issued shelf as well; b2 below is only among the new
  // books.
  ASSERT_NO_FATAL_FAILURE(addBook(book("b1", "Война и мир"), true));
  ASSERT_NO_FATAL_FAILURE(addBook(book("b2", "Анна Каренина")));
  // Matches the fake server's local address, which makes it the marked host. It has to be set
  // before the root is opened, as the entry is added then.
  webhelpers_test::setServiceBase(eServiceBookshelfMarker, "127.0.");
  auto root = makeRoot();
  root->createChildren();
  // The three entries of the service's menu and the bookshelf after them.
  ASSERT_EQ(root->childCount(), 4);
  auto* shelf = dynamic_cast<DaisyOnlineChoiceNode*>(root->child(3));
  ASSERT_NE(shelf, nullptr);
  EXPECT_EQ(shelf->title(), cp1251("Книжная полка"));
  EXPECT_EQ(shelf->audioLabelUri(), "");
  EXPECT_EQ(shelf->value(), "issued_books");
  EXPECT_EQ(shelf->questionId(), "root");

  m_server->clearCalls();
  shelf->createChildren();
  // The entry asks no question: it reads the issued list directly, and the loop below checks that
  // its value, which only the device knows, is not sent to the service.
  EXPECT_EQ(operations(), (Ids{"getContentList"}));
  ASSERT_EQ(shelf->childCount(), 1);
  EXPECT_EQ(shelf->child(0)->title(), cp1251("Война и мир"));
  for (const auto& call : m_server->calls()) EXPECT_EQ(call.body.find("issued_books"), std::string::npos);

  // Below the root, and on another host, there is no such entry.
  root->child(2)->createChildren();
  // Both books and nothing more: a third child would be a bookshelf entry added below the root.
  EXPECT_EQ(root->child(2)->childCount(), 2);
  // The same root, still logged on, loses the entry when opened again, so the marker is looked up
  // at each opening and not kept from the first.
  webhelpers_test::setServiceBase(eServiceBookshelfMarker, "bkvane");
  root->createChildren();
  EXPECT_EQ(root->childCount(), 3);
}

TEST_F(cDaisyChoiceNodeTest, ASpokenSearchSendsTheRecognisedTextAndATypedOneTheTypedText)
{
  ASSERT_NO_FATAL_FAILURE(addBook(book("b1", "Война и мир")));
  ASSERT_NO_FATAL_FAILURE(addBook(book("b2", "Peace")));
  auto root = makeRoot();
  root->createChildren();
  ASSERT_EQ(root->childCount(), 3);
  // Takes what has been said so far, so that the next check begins with the search's own prompts.
  heard();

  auto* voice = root->child(0);
  // Set beforehand, because the one createChildren call records, has the speech recognised and
  // sends the text to the library.
  m_speech.answerLines(cFakeRecognitionServer::finalAnswer("Война"));
  voice->createChildren();
  EXPECT_EQ(m_server->lastSearchText(), "Война");
  EXPECT_EQ(heardTill("text:Война", true), (Ids{"SAY_AUTHOR_AND_NAME", "RECOGNITION", "SEARCH", "text:Война"}));
  ASSERT_EQ(voice->childCount(), 1);
  EXPECT_EQ(voice->child(0)->title(), cp1251("Война и мир"));

  auto* typed = root->child(1);
  {
    // The editor waits for keys, so the opening has to run beside the test while the test taps
    // them.
    cRun run(*this, [&] { typed->createChildren(); });
    // The editor starts on the Cyrillic letters with the first one. Play inserts it and Stop ends
    // the input, which gives the one-letter search checked below.
    EXPECT_EQ(heardTill("RU_A"), (Ids{"ENTER_AUTHOR_AND_NAME", "CYRILLIC", "RU_A"}));
    tap(KBD_BIT_PLAY);
    heardTill("INSERTING");
    tap(KBD_BIT_STOP);
    ASSERT_TRUE(run.returned());
  }
  // This is the Cyrillic letter. "Peace" has only the Latin one that looks the same, so the single
  // match also shows which alphabet was sent.
  EXPECT_EQ(m_server->lastSearchText(), "а");
  ASSERT_EQ(typed->childCount(), 1);
  EXPECT_EQ(typed->child(0)->title(), cp1251("Война и мир"));
  // Both searches answer the one question of the service, the typed one as "search" too.
  const auto questions = m_server->calls("getQuestions");
  // Call 0 is the root's question. Each search then makes two, the choice and after it the search
  // text: 1 and 2 for the voice search, 3 and 4 for the typed one. The choices are therefore at 1
  // and 3.
  ASSERT_GE(questions.size(), 5u);
  for (size_t i : {1u, 3u}) EXPECT_NE(questions[i].body.find("value=\"search\""), std::string::npos) << i;
}

// When the service accepts audio, both entries record, the typed one too, and the recording itself
// is the answer.
TEST_F(cDaisyChoiceNodeTest, AnAudioQuestionIsAnsweredByRecordingFromEitherSearch)
{
  ASSERT_NO_FATAL_FAILURE(addBook(book("b1", "Война и мир")));
  ASSERT_NO_FATAL_FAILURE(addBook(book("b2", "Peace")));
  m_server->setSearchInputTypes({"TEXT_ALPHANUMERIC", "AUDIO"});
  // The spoken result is b2 alone, so finding "Peace" shows that the children come from the answer
  // to the recording.
  m_server->setSpokenSearchResult({"b2"});
  auto root = makeRoot();
  root->createChildren();
  ASSERT_EQ(root->childCount(), 3);
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    VoiceMenuNode* search = root->child(index);
    search->createChildren();
    // The recording travels as base64 of its WAV file ("RIFF").
    EXPECT_EQ(m_server->lastSearchData().rfind("UklGR", 0), 0u);
    // The recording goes alone, with no text beside it.
    EXPECT_EQ(m_server->lastSearchText(), "");
    ASSERT_EQ(search->childCount(), 1);
    EXPECT_EQ(search->child(0)->title(), "Peace");
    EXPECT_TRUE(m_speech.uploads().empty()) << "the service recognises the recording itself";
  }
}

// Opens one node again and again with different answers. Since each case compares the full list of
// titles, it also shows that the children of the case before are gone.
TEST_F(cDaisyChoiceNodeTest, AnswersTheNodeCannotUseGiveNoChildren)
{
  ASSERT_NO_FATAL_FAILURE(addBook(book("b1", "Война и мир")));
  // One choice with an audio label and one named "search", the value that the root's question
  // would turn into two entries.
  const std::string menu =
      "<multipleChoiceQuestion id=\"m\"><label><text>M</text></label><choices>"
      "<choice id=\"a\"><label><text>A</text><audio uri=\"http://h/a.mp3\"/></label></choice>"
      "<choice id=\"search\"><label><text>S</text></label></choice></choices></multipleChoiceQuestion>";
  struct Case {
    const char* name;
    std::string questions;
    Ids titles;
  };
  // A menu counts only when it is the sole question, while a content list counts when it comes
  // first, whatever follows. So menu plus list gives nothing, but list plus menu gives the book.
  const Case cases[] = {
      {"one menu", menu, {"A", "S"}},
      {"a menu first among several", menu + "<contentListRef>new_books</contentListRef>", {}},
      {"no question", "", {}},
      {"a content list first", "<contentListRef>new_books</contentListRef>" + menu, {cp1251("Война и мир")}},
      {"an unknown list", "<contentListRef>nothing</contentListRef>", {}},
  };
  auto root = makeRoot();
  root->createChildren();
  ASSERT_EQ(root->childCount(), 3);
  VoiceMenuNode* node = root->child(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_server->setQuestions("root", "new_books", c.questions);
    node->createChildren();
    Ids titles;
    for (int i = 0; i < node->childCount(); ++i) titles.push_back(node->child(i)->title());
    EXPECT_EQ(titles, c.titles);
  }
  // Only the root question's "search" choice becomes a pair of searches.
  m_server->setQuestions("root", "new_books", menu);
  node->createChildren();
  // Two choices give two children here; under the root's question the same "search" would have
  // made it three.
  ASSERT_EQ(node->childCount(), 2);
  auto* plain = dynamic_cast<DaisyOnlineChoiceNode*>(node->child(1));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->value(), "search");
  EXPECT_EQ(plain->questionId(), "m");
  EXPECT_EQ(dynamic_cast<DaisyOnlineChoiceNode*>(node->child(0))->audioLabelUri(), "http://h/a.mp3");

  // A service fault gives no question either.
  cFakeDaisyOnlineServer::Fault fault;
  fault.details = {"invalidParameterFault"};
  // Only the next getQuestions fails. The children of the opening before must go all the same.
  m_server->failNext("getQuestions", fault);
  node->createChildren();
  EXPECT_EQ(node->childCount(), 0);
  // Read through the root's client, as the node uses that same one and the fault is kept there.
  EXPECT_EQ(root->client()->faultKind(), eDaisyFaultInvalidParameter);
}

// The value alone decides the hint and the empty prompt: both searches say that no book was found,
// an ordinary choice that the list is empty.
TEST_F(cDaisyChoiceNodeTest, SearchesSpeakTheirHintAndTheirOwnEmptyPrompt)
{
  struct Case {
    const char* value;
    Ids onPlay;
    const char* empty;
  };
  const Case cases[] = {
      {"search", {"text:Entry", "INET_VOICE_SEARCH_HINT"}, "TALKING_BOOK_NF"},
      {"search_keyboard_input", {"text:Entry", "INET_TEXT_SEARCH_HINT"}, "TALKING_BOOK_NF"},
      {"new_books", {"text:Entry"}, "LIST_EMPTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Without a client the entry can still speak. Its text is expected although an audio address
    // is given.
    DaisyOnlineChoiceNode node("Entry", "http://h/label.mp3", "root", c.value, nullptr);
    EXPECT_EQ(node.nodeKind(), eNodeList);
    heard();
    node.execute();
    // Waits for the last expected prompt, then compares the whole sequence, so an extra prompt
    // before it would fail the case.
    EXPECT_EQ(heardTill(c.onPlay.back()), c.onPlay);
    node.sayEmpty();
    EXPECT_EQ(heardTill(c.empty), (Ids{c.empty}));
  }
}

TEST_F(cDaisyChoiceNodeTest, ARefusedLogOnDropsTheSessionFileAloneAndTriesAgainNextTime)
{
  ASSERT_NO_FATAL_FAILURE(addBook(book("b1", "Война и мир")));
  // A session left from earlier, to show that a refused log-on removes it. The cookie file of the
  // other services, written next, must come through unchanged.
  m_root.writeFile(DAISY_ONLINE_COOKIE_FILE, "127.0.0.1\tFALSE\t/\tTRUE\t0\tsession\tstale\n");
  m_root.writeFile("/Internal Card/RUNTIME/WebClient2.cookie", "other services\n");
  auto root = std::make_unique<DaisyOnlineChoiceNode>(cp1251("Библиотека"), m_server->serviceUrl(), "ivanov42",
                                                      "wrong<password>");
  heard();
  cLogCapture log;
  root->createChildren();
  // "ivanov42" has 8 characters, hence the 8 bytes in the log.
  EXPECT_TRUE(log.contains("log-on of (8 bytes)")) << "the failure gives the user name's length";
  EXPECT_FALSE(log.contains("ivanov42")) << "never the user name";
  EXPECT_FALSE(log.contains("password>")) << "nor the password";
  EXPECT_EQ(heardTill("AUTH_ERROR"), (Ids{"AUTH_ERROR"}));
  EXPECT_EQ(root->childCount(), 0);
  // With the client gone the next opening starts from the log-on again, and there is no session to
  // end.
  EXPECT_EQ(root->client(), nullptr);
  EXPECT_FALSE(root->ownsClient());
  EXPECT_FALSE(m_root.exists(DAISY_ONLINE_COOKIE_FILE));
  EXPECT_EQ(m_root.readFile("/Internal Card/RUNTIME/WebClient2.cookie"), "other services\n");
  // The refusal stops the opening at once: no attributes, no synchronisation, no question and no
  // log-off.
  EXPECT_EQ(operations(), (Ids{"logOn"}));
  // The password stands as element text in the request, so its angle brackets must arrive escaped.
  EXPECT_NE(m_server->calls().front().body.find("wrong&lt;password&gt;"), std::string::npos);

  // Each opening tries again; nothing is logged off for a session that never was.
  m_server->setCredentials("ivanov42", "wrong<password>");
  m_server->clearCalls();
  root->createChildren();
  EXPECT_EQ(root->childCount(), 3);
  EXPECT_TRUE(root->ownsClient());
  EXPECT_EQ(m_server->count("logOn"), 1u);
  root.reset();
  EXPECT_EQ(m_server->count("logOff"), 1u);
}

// Four entries are listed and two become nodes: the OPDS catalogue and the library with a stored
// log-on. The third has no stored row; the fourth claims the DAISY type, but its address belongs
// to the row stored for the catalogue.
TEST_F(cDaisyChoiceNodeTest, TheLibraryListMakesARootOnlyForADaisyLibraryWithAStoredLogOn)
{
  const std::string stored = m_server->serviceUrl();
  const std::string unknown = m_server->url("/Other/service");
  // The row is stored under the normalised address while the list file gives the plain one, so the
  // two are matched after normalising.
  ASSERT_TRUE(cDbStorageRtm::getInstance()->setLibraryList(
      {{path_normalize(stored), "1", "0", "Stored", "reader", "secret"},
       {"https://opds.example/", "0", "0", "Opds", "reader", "secret"}}));
  m_root.writeFile("/Internal Card/libraries.opml",
                   "<?xml version=\"1.0\"?><opml version=\"1.0\"><body>"
                   "<outline title=\"Каталог\" serverUrl=\"https://opds.example/\" type=\"OPDS\"/>"
                   "<outline title=\"Библиотека\" serverUrl=\"" + stored + "\" type=\"DaisyOnline\"/>"
                   "<outline title=\"Чужая\" serverUrl=\"" + unknown + "\" type=\"DaisyOnline\"/>"
                   "<outline title=\"Opds\" serverUrl=\"https://opds.example/\" type=\"daisyonline\"/>"
                   "</body></opml>");
  // The maker is a global setting. The destructor takes it back even when an assertion leaves the
  // test early, and as the guard is declared before the list, it outlives the list's nodes.
  struct Guard {
    Guard() { setDaisyOnlineLibraryMaker(makeDaisyOnlineLibraryNode); }
    ~Guard() { setDaisyOnlineLibraryMaker(nullptr); }
  } guard;
  LibrariesListNode list(cp1251("Онлайн библиотеки"), "/Internal Card/libraries.opml");
  list.createChildren();
  ASSERT_EQ(list.childCount(), 2);
  // The catalogue is child 0, in the order of the file.
  auto* library = dynamic_cast<DaisyOnlineChoiceNode*>(list.child(1));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->title(), cp1251("Библиотека"));
  EXPECT_EQ(library->serverUrl(), stored);
  // A root begins with the question "default" and an empty value, which is how DAISY Online asks
  // for the service's first menu.
  EXPECT_EQ(library->questionId(), "default");
  EXPECT_EQ(library->value(), "");
  EXPECT_EQ(library->client(), nullptr);
  EXPECT_EQ(m_server->calls().size(), 0u) << "listing logs on nowhere";

  // Opened, it logs on with the stored user.
  library->createChildren();
  EXPECT_EQ(library->childCount(), 3);
  ASSERT_FALSE(m_server->calls("logOn").empty());
  // The brackets on both sides make sure that the name is the whole text of its element.
  EXPECT_NE(m_server->calls("logOn").front().body.find(">reader<"), std::string::npos);
}

}  // namespace
