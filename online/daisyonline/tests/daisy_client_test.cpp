// The DAISY Online client against the fake library over HTTPS (the test CA trusted through the
// environment), and its answer readers over answers as servers send them.
#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "online/daisyonline/DaisyOnlineClient.h"
#include "online/daisyonline/daisy_online_answers.h"
#include "internet/webhelpers/web_helpers.h"
#include "testsupport/cFakeDaisyOnlineServer.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/media_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Server = cFakeDaisyOnlineServer;

// Namespace of the protocol's elements, spliced into the hand-written answers below. The readers
// match elements by this URI and not by their prefix, so the answers can use any prefix as long as
// it is bound to exactly this text.
constexpr const char* kDo = "http://www.daisy.org/ns/daisy-online/";

// An answer with the usual prefixes replaced by others ("soap", "d"), as another server writes it.
std::string otherPrefixes(const std::string& bodyInner)
{
  // The body is inserted as it stands, without escaping, so callers pass well-formed markup that
  // uses the prefixes bound here: "d" for the protocol and "meta" for the Dublin Core fields. An
  // empty argument still gives a complete envelope with an empty body.
  return std::string("<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "xmlns:d=\"") + kDo + "\" xmlns:meta=\"http://purl.org/dc/elements/1.1/\"><soap:Body>" + bodyInner +
         "</soap:Body></soap:Envelope>";
}

// gtest builds a new fixture object for each TEST_F, so the books, sessions and recorded calls of
// the fake server don't carry over between tests. The constructor prepares the board and the
// directory, SetUp starts the server, and only then does a test body create its client, because
// serviceUrl() has to name the running server.
class cDaisyClientTest : public webhelpers_test::cWebHelpersTest {
protected:
  cDaisyClientTest()
  {
    // A board that reports its serial "0123456ABCDE9": the short serial is "ABCDE".
    m_calls.user_getver = [](char* buffer, int size) {
      // The version part "1.2.3." comes first and the serial follows it. Seven digits, then
      // "ABCDE", then one last digit: the middle five characters are what every request is
      // expected to carry as playerSn.
      std::snprintf(buffer, static_cast<size_t>(size), "%s", "1.2.3.0123456ABCDE9");
      return 1;
    };
    // Runs after m_server has been constructed, since members are initialised before the
    // constructor body. The directory therefore exists by the time SetUp starts the server, but
    // not yet while the server object is being built.
    std::filesystem::create_directories(m_root.root() + "/daisy");
  }

  // A fatal failure in SetUp makes gtest skip the test body, so no test goes on against a server
  // that isn't listening.
  void SetUp() override { ASSERT_TRUE(m_server.start()); }

  // ASSERT_TRUE leaves only this helper, which is why it has to return void. The calling test
  // carries on after a failed add, though it is already marked as failed.
  void addBook(const Server::Book& book, bool issued = false) { ASSERT_TRUE(m_server.addBook(book, issued)); }

  // Gives a plain book that tests adjust before passing it to addBook. The description is derived
  // from the id, so "b1" becomes "Описание b1", which the metadata test expects literally. Fields
  // not set here keep the defaults of Server::Book.
  static Server::Book book(const std::string& id, const std::string& title)
  {
    Server::Book out;
    out.id = id;
    out.title = title;
    out.description = "Описание " + id;
    out.narrator = "Чтец";
    out.fragmentSeconds = 1;
    return out;
  }

  // Performs the whole set-up, not just the log-on: logOn, getServiceAttributes and
  // setReadingSystemAttributes, in that order, with true only if all three succeed. The last
  // argument selects the quiet transfer form. Tests that need the log-on alone call client.logOn
  // directly.
  bool logOn(DaisyOnlineClient& client) { return client.initDaisyOnline("reader", "secret", true); }

  // The body of the last call of the operation.
  std::string lastBody(const std::string& operation)
  {
    // An operation that was never called gives an empty string, so a search in it fails as an
    // ordinary expectation instead of calling back() on an empty vector.
    const auto calls = m_server.calls(operation);
    return calls.empty() ? std::string() : calls.back().body;
  }

  // Built from m_root and m_ca of the base fixture, which therefore exist before it and are
  // destroyed after it.
  Server m_server{m_root.root() + "/daisy", m_ca};
};

// The texts appear in `text` in this order.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& parts)
{
  // The search position moves past each match, so parts can't overlap and a text listed twice must
  // occur twice. In "<a><b>", asking for "<b>" then "<a>" finds the first at 3, continues from 6
  // and fails. Other text between the parts is allowed, so success doesn't prove that nothing else
  // was sent.
  size_t at = 0;
  for (const std::string& part : parts) {
    const size_t found = text.find(part, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "'" << part << "' missing or out of order in\n" << text;
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(cDaisyClientTest, sessionSetUpSendsTheEnvelopesOfTheProtocol)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  const auto calls = m_server.calls();
  // Fatal because the loop indexes `actions` by the number of calls; a fourth call would read past
  // its end.
  ASSERT_EQ(calls.size(), 3u);
  const std::vector<std::string> actions = {"/logOn", "/getServiceAttributes", "/setReadingSystemAttributes"};
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(actions[i]);
    EXPECT_EQ(calls[i].soapAction, actions[i]) << "no quotes around the path";
    // Dropping the leading slash turns the action into the operation name, "/logOn" into "logOn".
    // The body check below uses the same name without a closing bracket, so elements with
    // attributes or without content match as well.
    EXPECT_EQ(calls[i].operation, actions[i].substr(1));
    EXPECT_EQ(calls[i].playerSn, "ABCDE");
    EXPECT_TRUE(inOrder(calls[i].body, {"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">",
                                        "<SOAP-ENV:Header/>",
                                        "<SOAP-ENV:Body xmlns:do=\"http://www.daisy.org/ns/daisy-online/\">",
                                        "<do:" + actions[i].substr(1), "</SOAP-ENV:Body>", "</SOAP-ENV:Envelope>"}));
  }
  // The cookie file is still empty at the first request; the session arrives with the answer to
  // logOn.
  EXPECT_FALSE(calls[0].withSession);
  EXPECT_TRUE(calls[1].withSession) << "the session cookie goes with every later call";
  EXPECT_TRUE(calls[2].withSession);
  EXPECT_TRUE(inOrder(calls[0].body, {"<do:logOn>", "<do:username>reader</do:username>",
                                      "<do:password>secret</do:password>", "</do:logOn>"}));
  EXPECT_TRUE(inOrder(
      calls[2].body,
      {"<do:setReadingSystemAttributes>", "<do:readingSystemAttributes>", "<do:manufacturer>Quorvane Ltd.</do:manufacturer>",
       "<do:model>VORUZ Izidud Odidir</do:model>", "<do:version>1.0</do:version>", "<do:config>",
       "<do:supportsMultipleSelections>false</do:supportsMultipleSelections>",
       "<do:preferredUILanguage>en</do:preferredUILanguage>", "<do:supportedContentFormats>",
       "<do:contentFormat>ANSI/NISO Z39.86-2002</do:contentFormat>", "<do:contentFormat>ANSI/NISO Z39.86-2005</do:contentFormat>",
       "<do:contentFormat>DAISY 2.0</do:contentFormat>", "<do:contentFormat>Daisy 2.02</do:contentFormat>",
       "</do:supportedContentFormats>", "<do:supportedContentProtectionFormats/>", "<do:supportedMimeTypes>",
       "<do:mimeType type=\"audio/mpeg\"/>", "<do:mimeType type=\"application/smil\"/>", "<do:mimeType type=\"text/plain\"/>",
       "<do:mimeType type=\"text/xml\"/>", "<do:mimeType type=\"text/html\"/>", "</do:supportedMimeTypes>",
       "<do:supportedInputTypes>", "<do:input type=\"TEXT_ALPHANUMERIC\"/>", "<do:input type=\"AUDIO\"/>",
       "</do:supportedInputTypes>", "<do:requiresAudioLabels>false</do:requiresAudioLabels>", "</do:config>",
       "</do:readingSystemAttributes>", "</do:setReadingSystemAttributes>"}));
  // The session lives in the client's own cookie file, so a new client (a restart) goes on with it.
  EXPECT_TRUE(m_root.exists(DAISY_ONLINE_COOKIE_FILE));
  // This client never logs on. It can only have a session by reading the file the first client
  // left, and the unknown id is used because it is refused with a different fault than a missing
  // session would be.
  DaisyOnlineClient again(m_server.serviceUrl());
  EXPECT_FALSE(again.issueContent("none-such", true));
  EXPECT_EQ(again.faultKind(), eDaisyFaultInvalidParameter) << "not noActiveSessionFault: the session went on";
  EXPECT_TRUE(again.logOff(true));
  EXPECT_TRUE(m_server.calls("logOff").back().withSession);
}

TEST_F(cDaisyClientTest, valuesAreEscapedAndThePasswordIsNeverLogged)
{
  // The name holds all five characters that XML reserves. The password holds a closing tag of its
  // own element, so unescaped it would end the element early and the server would read a different
  // value. Log-on succeeds only if the parsed values equal the ones set here.
  const std::string user = "a<b>&\"c'";
  const std::string password = "p<&>\"'wd</do:password><x>";
  m_server.setCredentials(user, password);
  // Created before the client, so that the whole set-up, including the request with the password,
  // falls within the capture.
  cLogCapture log;
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(client.initDaisyOnline(user, password, true)) << "the service reads back exactly what was typed";
  EXPECT_FALSE(log.contains("wd</do:password>"));
  EXPECT_FALSE(log.contains("p<&>"));
  // The fake's session values start "s<number>x"; the log shows cookies by their length only.
  EXPECT_FALSE(log.contains("DOSESSION=s"));
  // Shows that the cookie was logged at all. Without this, the check before it would also pass if
  // nothing about cookies had been written.
  EXPECT_TRUE(log.contains("DOSESSION=("));

  // Ids and typed answers too.
  addBook(book("id&<1>", "Книга"));
  EXPECT_TRUE(client.issueContent("id&<1>", true));
  // Reading the id back correctly shows that both sides agree; this line also fixes the form on
  // the wire, with "&" sent as "&amp;" and the angle brackets as "&lt;" and "&gt;".
  EXPECT_NE(lastBody("issueContent").find("<do:contentID>id&amp;&lt;1&gt;</do:contentID>"), std::string::npos);
  const auto questions = client.getQuestions("search_query", "Толстой & \"Война\" <мир>", "", true);
  ASSERT_TRUE(questions.has_value());
  EXPECT_EQ(m_server.lastSearchText(), "Толстой & \"Война\" <мир>");
}

TEST_F(cDaisyClientTest, userResponsesOfGetQuestions)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  // Non-empty data goes out as a do:data child and the value is then left out. Without data the
  // value becomes an attribute, even when it is empty. The value "search_keyboard_input" is sent
  // as "search", so the first two cases must produce the same element.
  struct sCase {
    const char* questionId;
    const char* value;
    const char* data;
    const char* sent;
  } cases[] = {
      {"root", "search_keyboard_input", "", "<do:userResponse questionID=\"root\" value=\"search\"/>"},
      {"root", "search", "", "<do:userResponse questionID=\"root\" value=\"search\"/>"},
      {"default", "", "", "<do:userResponse questionID=\"default\" value=\"\"/>"},
      {"search_query", "search_keyboard_input", "UklGRg==",
       "<do:userResponse questionID=\"search_query\"><do:data>UklGRg==</do:data></do:userResponse>"},
      {"search_query", "", "AAAA", "<do:userResponse questionID=\"search_query\"><do:data>AAAA</do:data></do:userResponse>"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(std::string(c.questionId) + "/" + c.value + "/" + c.data);
    EXPECT_TRUE(client.getQuestions(c.questionId, c.value, c.data, true).has_value());
    const std::string body = lastBody("getQuestions");
    EXPECT_TRUE(inOrder(body, {"<do:getQuestions xmlns=\"http://www.daisy.org/ns/daisy-online/\">", "<do:userResponses>",
                               c.sent, "</do:userResponses>", "</do:getQuestions>"}));
    // Checked for every case, including the one with data, where that value must be dropped rather
    // than translated.
    EXPECT_EQ(body.find("value=\"search_keyboard_input\""), std::string::npos);
  }
  // Holds the data of the last case, which shows that the server parsed the child element and not
  // only that the text was in the body.
  EXPECT_EQ(m_server.lastSearchData(), "AAAA");
}

TEST_F(cDaisyClientTest, questionsOfTheRootMenuAndTheSearch)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  auto root = client.getQuestions("default", "", "", true);
  ASSERT_TRUE(root.has_value());
  ASSERT_EQ(root->size(), 1u);
  // The answer is a list of owning pointers to a common base, so the kind of a question is found
  // by a cast. The pointer form gives null for another kind, which the next line turns into a
  // stop, and the result is valid only while `root` lives.
  const auto* menu = dynamic_cast<const MultipleChoiceQuestion*>(root->front().get());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->id, "root");
  ASSERT_EQ(menu->choices.size(), 2u);
  EXPECT_EQ(menu->choices[0], (TextTriple{"search", "поиск книг", ""}));
  EXPECT_EQ(menu->choices[1].first, "new_books");

  // Three types are offered and one is unknown to the client. The expected vector has two entries
  // in the server's order, so an unknown type leaves no gap or placeholder behind.
  m_server.setSearchInputTypes({"TEXT_NUMERIC", "VIDEO", "AUDIO"});
  auto search = client.getQuestions("root", "search", "", true);
  ASSERT_TRUE(search.has_value());
  ASSERT_EQ(search->size(), 1u);
  const auto* input = dynamic_cast<const InputQuestion*>(search->front().get());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->id, "search_query");
  EXPECT_EQ(input->label, "Назовите автора или название");
  EXPECT_EQ(input->inputTypes, (std::vector<int>{eDaisyInputTextNumeric, eDaisyInputAudio})) << "unknown types skipped";
  EXPECT_TRUE(input->acceptsAudio());

  auto list = client.getQuestions("root", "new_books", "", true);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  const auto* reference = dynamic_cast<const ContentListRef*>(list->front().get());
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->listId, "new_books");
  // A list reference carries only the id of the list to fetch with getContentList; the question id
  // it shares with the other kinds stays empty.
  EXPECT_TRUE(reference->id.empty());
}

TEST_F(cDaisyClientTest, whitespaceCommentsAndUnknownElementsBetweenQuestionsAreSkipped)
{
  // The markup mixes text nodes, a comment and an unknown element with three known questions. Only
  // those three may be counted, so the indexes used below are 0, 1 and 2 despite the nodes between
  // them.
  m_server.setQuestions("menu", "x",
                        "\n   <!-- first -->\n  <contentListRef>issued</contentListRef>\n\t\n  <futureQuestion id=\"f\"/>"
                        "\n  <inputQuestion id=\"q\"><inputTypes><input type=\"TEXT_ALPHANUMERIC\"/></inputTypes>"
                        "<label><text>Введите</text></label></inputQuestion>\n  <contentListRef/>\n");
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  auto questions = client.getQuestions("menu", "x", "", true);
  ASSERT_TRUE(questions.has_value());
  ASSERT_EQ(questions->size(), 3u);
  // The reference form of the cast throws on a wrong kind instead of giving null. gtest reports
  // the exception as a failure of this test.
  EXPECT_EQ(dynamic_cast<const ContentListRef&>(*(*questions)[0]).listId, "issued");
  EXPECT_EQ(dynamic_cast<const InputQuestion&>(*(*questions)[1]).label, "Введите");
  EXPECT_FALSE(dynamic_cast<const InputQuestion&>(*(*questions)[1]).acceptsAudio());
  EXPECT_EQ(dynamic_cast<const ContentListRef&>(*(*questions)[2]).listId, "") << "an empty reference";
  EXPECT_EQ(client.faultKind(), eDaisyFaultNone);
}

TEST_F(cDaisyClientTest, noQuestionReadsTheFault)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  // A missing value means that no answer could be read, while an empty list means an answer
  // without questions. A caller that gets an empty list has to look at faultKind() to tell a
  // refusal from a menu with nothing in it.
  auto unknown = client.getQuestions("nowhere", "x", "", true);
  ASSERT_TRUE(unknown.has_value()) << "a fault is an answer without questions";
  EXPECT_TRUE(unknown->empty());
  EXPECT_EQ(client.faultKind(), eDaisyFaultInvalidParameter);
  EXPECT_EQ(client.faultCode(), "s:Client");
  EXPECT_EQ(client.faultString(), "unknown question");

  // Uses the same client right after a fault, since only then can a leftover kind or code show.
  // The two blanks also check that a text node alone is not taken for a question.
  m_server.setQuestions("empty", "x", "  ");
  auto empty = client.getQuestions("empty", "x", "", true);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(client.faultKind(), eDaisyFaultNone) << "the fault reading of an answer without fault clears it";
  EXPECT_EQ(client.faultCode(), "");
}

TEST_F(cDaisyClientTest, contentListsAskForTheWholeList)
{
  addBook(book("b1", "Первая"), true);
  addBook(book("b2", "Вторая"));
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  // First item 0 and last item -1 ask for everything; both numbers are sent to the server
  // unchanged, as the body check shows.
  auto issued = client.getContentList("issued", 0, -1, true);
  ASSERT_TRUE(issued.has_value());
  EXPECT_EQ(*issued, (std::vector<TextTriple>{{"b1", "Первая", ""}}));
  EXPECT_TRUE(inOrder(lastBody("getContentList"), {"<do:getContentList>", "<do:id>issued</do:id>",
                                                   "<do:firstItem>0</do:firstItem>", "<do:lastItem>-1</do:lastItem>"}));
  auto all = client.getContentList("new_books", 0, -1, true);
  ASSERT_TRUE(all.has_value());
  // The book added as issued also appears among the new books, so both are listed here, in the
  // order they were added.
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[1].first, "b2");

  // An empty bookshelf is a list, a fault none.
  m_server.setIssued({});
  auto empty = client.getContentList("issued", 0, -1, true);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // A fault gives no value here, unlike getQuestions, getContentMetadata and getContentResources,
  // where it gives an empty result. That difference lets a caller tell an empty bookshelf from a
  // refused request.
  EXPECT_FALSE(client.getContentList("unknown", 0, -1, true).has_value());
}

TEST_F(cDaisyClientTest, metadataAndResourcesOfABook)
{
  Server::Book first = book("b1", "Война и мир");
  first.audioTitle = true;
  first.fragments = 3;
  addBook(first);
  Server::Book bare = book("b2", "Без размеров");
  // These switches make the server leave out the size and local name of the resources. The reader
  // must then give 0 and an empty string but still keep each entry with its address.
  bare.sizes = false;
  bare.localUris = false;
  addBook(bare);
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));

  auto metadata = client.getContentMetadata("b1", true);
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->title, "Война и мир");
  EXPECT_EQ(metadata->identifier, "b1");
  EXPECT_EQ(metadata->format, "Daisy 2.02");
  EXPECT_EQ(metadata->language, "ru");
  EXPECT_EQ(metadata->description, "Описание b1");
  EXPECT_EQ(metadata->narrator, "Чтец");
  // The metadata keeps the size as text, while the size of a single resource below is a 32-bit
  // number.
  EXPECT_EQ(metadata->size, std::to_string(m_server.bookSize("b1")));
  EXPECT_EQ(metadata->audioTitleUri, m_server.url("/books/b1/title.mp3"));

  auto resources = client.getContentResources("b1", true);
  ASSERT_TRUE(resources.has_value());
  const auto served = m_server.resources("b1");
  // Both sizes are settled before the loop, so that indexing either list by the other's length
  // stays in range. The comparison by index also requires the reader to keep the server's order.
  ASSERT_EQ(resources->size(), served.size());
  ASSERT_EQ(served.size(), 5u) << "three fragments, a SMIL and an XML file";
  for (size_t i = 0; i < served.size(); ++i) {
    EXPECT_EQ((*resources)[i].uri, served[i].url);
    EXPECT_EQ((*resources)[i].mimeType, served[i].mimeType);
    EXPECT_EQ((*resources)[i].size, static_cast<int32_t>(served[i].size));
  }
  EXPECT_EQ((*resources)[0].localURI, "fragment1.mp3");
  // The three fragments take indexes 0 to 2, so the SMIL file is at 3.
  EXPECT_EQ((*resources)[3].mimeType, "application/smil");

  auto withoutSizes = client.getContentResources("b2", true);
  ASSERT_TRUE(withoutSizes.has_value());
  ASSERT_FALSE(withoutSizes->empty());
  for (const DaisyContentResource& resource : *withoutSizes) {
    EXPECT_EQ(resource.size, 0);
    EXPECT_EQ(resource.localURI, "");
    EXPECT_FALSE(resource.uri.empty());
  }

  // An unknown book: the fault is an answer, read as a record without fields and no resources.
  auto none = client.getContentMetadata("none", true);
  // has_value() doesn't tell whether the book exists: an unknown id gives a record equal to a
  // default-constructed one.
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, DaisyContentMetadata());
  auto noResources = client.getContentResources("none", true);
  ASSERT_TRUE(noResources.has_value());
  EXPECT_TRUE(noResources->empty());
}

TEST_F(cDaisyClientTest, theListedFragmentsAreMp3FilesOfTheSameServerAlsoAfterARestart)
{
  Server::Book upper = book("b1", "Книга");
  upper.upperCaseMp3 = true;
  addBook(upper);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The client is created anew in each round because the restart changes the port, and with it
    // the service address. The resource list is fetched again for the same reason: addresses from
    // the round before would point to the old port.
    DaisyOnlineClient client(m_server.serviceUrl());
    ASSERT_TRUE(logOn(client));
    auto resources = client.getContentResources("b1", true);
    ASSERT_TRUE(resources.has_value());
    ASSERT_EQ(resources->size(), 4u);
    // File names count from 1 and the list from 0, so index 1 is the second fragment. The
    // extension in capitals must come through as the server wrote it.
    EXPECT_EQ((*resources)[1].uri, m_server.url("/books/b1/fragment2.MP3"));
    long status = 0;
    ASSERT_TRUE(GetWebFileQuiet((*resources)[1].uri, "/Internal Card/fragment.mp3", status));
    EXPECT_EQ(status, 200);
    // The download is compared byte for byte with what the server holds; the probe after it shows
    // that the file is also readable as audio.
    EXPECT_EQ(m_root.readFile("/Internal Card/fragment.mp3"), m_server.fragment("b1", 2));
    EXPECT_EQ(probe(m_root.hostPath("/Internal Card/fragment.mp3"))["sample_rate"], "22050");
    EXPECT_EQ(static_cast<size_t>((*resources)[1].size), m_server.fragment("b1", 2).size());
    m_server.stop();
    ASSERT_TRUE(m_server.start()) << "a restart serves the same books on a new port";
  }
}

TEST_F(cDaisyClientTest, issueAndReturn)
{
  addBook(book("b1", "Книга"));
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  EXPECT_TRUE(client.issueContent("b1", true));
  EXPECT_EQ(m_server.issued(), std::vector<std::string>{"b1"});
  EXPECT_TRUE(client.returnContent("b1", true));
  EXPECT_TRUE(m_server.issued().empty());
  // The first return took the book off the shelf, so the second one is refused. It also leaves a
  // fault behind, which the refusal further down must clear.
  EXPECT_FALSE(client.returnContent("b1", true));
  EXPECT_EQ(client.faultKind(), eDaisyFaultInvalidParameter);
  m_server.refuse("issueContent", true);
  EXPECT_FALSE(client.issueContent("b1", true));
  EXPECT_EQ(client.faultKind(), eDaisyFaultNone) << "a plain false carries no fault";
  EXPECT_EQ(client.faultString(), "");
}

TEST_F(cDaisyClientTest, logOnResultMustBeExactlyTrue)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  // Near misses, each of which a more lenient comparison would accept or trim: capitals, a blank
  // on either side, the "1" that XML Schema also allows for true, no text, and a plain false.
  for (const char* result : {"TRUE", " true", "true ", "1", "", "false"}) {
    SCOPED_TRACE(result);
    // A raw answer replaces only the next answer of the operation, so one is queued for each call.
    // Once they are used up, the server judges the credentials itself again.
    m_server.answerRawNext("logOn", Server::envelope(std::string("<logOnResponse xmlns=\"") + kDo + "\"><logOnResult>" +
                                                     result + "</logOnResult></logOnResponse>"));
    EXPECT_FALSE(client.logOn("reader", "secret", true));
  }
  m_server.answerRawNext("logOn", Server::envelope(std::string("<x:logOnResponse xmlns:x=\"") + kDo +
                                                   "\"><x:logOnResult>true</x:logOnResult></x:logOnResponse>"));
  EXPECT_TRUE(client.logOn("reader", "secret", true)) << "any prefix of the namespace";
  m_server.answerRawNext("logOn", Server::envelope("<logOnResponse xmlns=\"urn:other\"><logOnResult>true</logOnResult></logOnResponse>"));
  EXPECT_FALSE(client.logOn("reader", "secret", true)) << "another namespace is another element";

  // No raw answer is queued any more. The server refuses the wrong password with a false result
  // and not with a fault, so the kind stays at none.
  EXPECT_FALSE(client.logOn("reader", "wrong", true));
  EXPECT_EQ(client.faultKind(), eDaisyFaultNone);
  EXPECT_FALSE(client.initDaisyOnline("reader", "wrong", true));
  // The count covers the whole test. Zero is meaningful because the calls before used logOn alone,
  // and this was the only full set-up.
  EXPECT_EQ(m_server.count("getServiceAttributes"), 0u) << "set-up stops at the refused log-on";
}

TEST_F(cDaisyClientTest, setUpStopsAtTheFirstStepTheServerRefuses)
{
  // The two cases stop the set-up in different ways: the first with an empty answer that can't be
  // read, the second with a well-formed answer whose result is false.
  const struct {
    const char* step;
    std::string answer;
    std::vector<std::string> calls;  // the operations the set-up sent
  } cases[] = {
      {"getServiceAttributes", "", {"logOn", "getServiceAttributes"}},
      {"setReadingSystemAttributes",
       Server::envelope(std::string("<setReadingSystemAttributesResponse xmlns=\"") + kDo +
                        "\"><setReadingSystemAttributesResult>false</setReadingSystemAttributesResult>"
                        "</setReadingSystemAttributesResponse>"),
       {"logOn", "getServiceAttributes", "setReadingSystemAttributes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // The server's record grows over both cases. Remembering its length lets the comparison below
    // look only at the calls of the current one.
    const size_t before = m_server.calls().size();
    m_server.answerRawNext(c.step, c.answer);
    DaisyOnlineClient client(m_server.serviceUrl());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(logOn(client));
    // Ends the capture begun before the set-up. gtest allows one capture of stdout at a time, so
    // it has to end in each round before the next begins.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(std::string(c.step) + "() failed!\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("initDaisyOnline OK!"), std::string::npos);
    const auto calls = m_server.calls();
    std::vector<std::string> sent;
    for (size_t n = before; n < calls.size(); ++n) sent.push_back(calls[n].operation);
    EXPECT_EQ(sent, c.calls);
  }
}

TEST_F(cDaisyClientTest, faultsAreReadFromTheirDetail)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  // When a fault names several details, the last known one decides: the same two names in reverse
  // order give the other kind. Unknown names are passed over, so "invalidOperationFault" followed
  // by "somethingElse" stays an invalid operation. With no known name the kind is none, yet code
  // and text are still read.
  struct sCase {
    std::vector<std::string> details;
    int kind;
  } cases[] = {
      {{"invalidParameterFault", "noActiveSessionFault"}, eDaisyFaultNoActiveSession},
      {{"noActiveSessionFault", "invalidParameterFault"}, eDaisyFaultInvalidParameter},
      {{"internalServerErrorFault"}, eDaisyFaultInternalServerError},
      {{"invalidOperationFault", "somethingElse"}, eDaisyFaultInvalidOperation},
      {{"operationNotSupportedFault"}, eDaisyFaultOperationNotSupported},
      {{"somethingElse"}, eDaisyFaultNone},
      {{}, eDaisyFaultNone},
  };
  for (const sCase& c : cases) {
    // front() is undefined on an empty vector, so the case without details gets a label of its
    // own.
    SCOPED_TRACE(c.details.empty() ? "none" : c.details.front());
    m_server.failNext("logOff", {"s:Server", "it broke", c.details});
    EXPECT_FALSE(client.logOff(true));
    EXPECT_EQ(client.faultKind(), c.kind);
    EXPECT_EQ(client.faultCode(), "s:Server");
    EXPECT_EQ(client.faultString(), "it broke");
  }
  // Without a session every operation is refused with its fault.
  EXPECT_FALSE(client.issueContent("b1", true));
  EXPECT_EQ(client.faultKind(), eDaisyFaultNoActiveSession);
  EXPECT_EQ(client.faultString(), "no active session");
}

TEST_F(cDaisyClientTest, whatAServerPutsBeforeTheXmlIsSkipped)
{
  const std::string answer = Server::envelope(std::string("<logOffResponse xmlns=\"") + kDo +
                                              "\"><logOffResult>true</logOffResult></logOffResponse>");
  // `read` is the result expected of logOff, which is true only if the answer inside the text was
  // found and parsed. Lines put before the XML, and a byte-order mark with or without a line
  // break, must not prevent that. The one-line case cuts off everything up to the first line
  // break, so it relies on the envelope having its XML declaration on a line of its own.
  struct sCase {
    const char* name;
    std::string text;
    bool read;
  } cases[] = {
      {"plain", answer, true},
      {"signature and line break", "\xEF\xBB\xBF\n" + answer, true},
      {"signature", "\xEF\xBB\xBF" + answer, true},
      {"chunk-size line", "1f4\r\n" + answer, true},
      {"two lines", "HTTP/1.1 200 OK\r\nx: y\r\n" + answer, true},
      {"blanks before a one-line answer", "   " + answer.substr(answer.find('\n') + 1), false},
      {"no markup", "true", false},
      {"empty", "", false},
  };
  DaisyOnlineClient client(m_server.serviceUrl());
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The canned text is returned for logOff whatever the session, so one client without a log-on
    // can serve all cases.
    m_server.answerRawNext("logOff", c.text);
    EXPECT_EQ(client.logOff(true), c.read);
  }
}

TEST_F(cDaisyClientTest, transferFailuresGiveNoAnswer)
{
  addBook(book("b1", "Книга"));
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(logOn(client));
  // Leaves a fault in the client first. Without it, the check for none after the server has
  // stopped would hold even if a failed transfer cleared nothing.
  m_server.failNext("logOff", {"s:Server", "down", {"internalServerErrorFault"}});
  EXPECT_FALSE(client.logOff(true));
  ASSERT_EQ(client.faultKind(), eDaisyFaultInternalServerError);
  m_server.stop();
  EXPECT_FALSE(client.logOff(true));
  EXPECT_EQ(client.faultKind(), eDaisyFaultNone) << "a failed transfer clears the fault";
  EXPECT_EQ(client.faultCode(), "");
  // With the server stopped, the operations with a plain result give false and those with an
  // optional give no value. For metadata, resources and questions this is what separates a failed
  // transfer from a fault, which gives an empty result.
  EXPECT_FALSE(client.getServiceAttributes(true));
  EXPECT_FALSE(client.setReadingSystemAttributes(true));
  EXPECT_FALSE(client.getContentMetadata("b1", true).has_value());
  EXPECT_FALSE(client.getContentResources("b1", true).has_value());
  EXPECT_FALSE(client.getContentList("issued", 0, -1, true).has_value());
  EXPECT_FALSE(client.getQuestions("default", "", "", true).has_value());
}

TEST_F(cDaisyClientTest, aServerOfAnotherAuthorityIsRefused)
{
  std::filesystem::create_directories(m_root.root() + "/other");
  // Built without m_ca, so its certificate doesn't come from the authority the client trusts. It
  // also gets a directory of its own, apart from that of the fixture's server.
  Server other(m_root.root() + "/other");
  ASSERT_TRUE(other.start());
  DaisyOnlineClient client(other.serviceUrl());
  EXPECT_FALSE(client.logOn("reader", "secret", true));
  // The certificate is checked during the TLS handshake, before any HTTP request is sent, so the
  // server has no call to record.
  EXPECT_EQ(other.count("logOn"), 0u) << "the password never left the device";
}

TEST_F(cDaisyClientTest, theNormalFormWorksAndStopAbortsIt)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  ASSERT_TRUE(client.initDaisyOnline("reader", "secret", false));
  // A pending Stop ends the next transfer at its first progress call.
  pressStop();
  // An aborted transfer looks to the caller like a failed one: there is no value, rather than an
  // empty list.
  EXPECT_FALSE(client.getQuestions("default", "", "", false).has_value());
}

// One client through a long session in both transfer forms. Every request resets the handle and
// reads the cookies the one before left in the jar, so a renewed session goes with every request
// after it and the jar holds one session cookie. (Built with the address sanitizer, this also
// shows that the cookie-file list libcurl keeps is not lost at each reset.)
TEST_F(cDaisyClientTest, aRenewedSessionGoesWithEveryLaterRequestOfBothForms)
{
  DaisyOnlineClient client(m_server.serviceUrl());
  std::string firstJar;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The first round logs on in the quiet form and the second in the normal one, so each form has
    // to store a session that both can then send.
    ASSERT_TRUE(client.logOn("reader", "secret", round == 0));
    const size_t before = m_server.calls().size();
    for (const bool quiet : {true, false, true, false}) EXPECT_TRUE(client.getServiceAttributes(quiet)) << quiet;
    const auto calls = m_server.calls();
    // Fatal, because the loop after it relies on exactly four new calls. They alternate between
    // the two forms, so each form also follows a request made by the other.
    ASSERT_EQ(calls.size(), before + 4);
    for (size_t i = before; i < calls.size(); ++i) EXPECT_TRUE(calls[i].withSession) << i;
    const std::string jar = m_root.readFile(DAISY_ONLINE_COOKIE_FILE);
    size_t cookies = 0;
    // The cookie file has one line per cookie with fields separated by tabs. With a tab on both
    // sides, the name matches only as a whole field, and each match counts as one cookie.
    for (size_t at = jar.find("\tDOSESSION\t"); at != std::string::npos; at = jar.find("\tDOSESSION\t", at + 1)) ++cookies;
    EXPECT_EQ(cookies, 1u) << jar;
    if (round == 0) {
      firstJar = jar;
    } else {
      // The server gives a new session value at each log-on, so an unchanged file would mean that
      // the second session was never stored.
      EXPECT_NE(jar, firstJar) << "the renewed session replaced the first";
    }
  }
}

// The readers alone, over answers as other servers write them.
TEST(DaisyAnswerReaders, readAnswersOfOtherServers)
{
  const std::string d = kDo;
  // The first choice has two texts, of which the first is kept, and an audio address that becomes
  // the third member of the triple. The second choice has no label and must still be listed, with
  // its id and two empty strings.
  auto questions = parseQuestions(otherPrefixes(
      "<d:getQuestionsResponse><d:questions><d:multipleChoiceQuestion id=\"m\"><d:choices>"
      "<d:choice id=\"c1\"><d:label><d:text>Один</d:text><d:text>лишний</d:text><d:audio uri=\"a1.mp3\"/></d:label></d:choice>"
      "<d:choice id=\"c2\"/></d:choices></d:multipleChoiceQuestion></d:questions></d:getQuestionsResponse>"));
  ASSERT_TRUE(questions.has_value());
  ASSERT_EQ(questions->size(), 1u);
  const auto& menu = dynamic_cast<const MultipleChoiceQuestion&>(*questions->front());
  EXPECT_EQ(menu.choices, (std::vector<TextTriple>{{"c1", "Один", "a1.mp3"}, {"c2", "", ""}}));

  auto list = parseContentList(otherPrefixes(
      "<d:getContentListResponse><d:contentList id=\"issued\"><d:contentItem id=\"x\"><d:label><d:text>Т</d:text>"
      "<d:audio uri=\"t.mp3\"/></d:label></d:contentItem></d:contentList></d:getContentListResponse>"));
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<TextTriple>{{"x", "Т", "t.mp3"}}));

  // The audio title is picked by the name attribute, so the meta element before it must not be
  // taken. A repeated title gives an empty string, in contrast to the repeated text of a choice
  // above, where the first one counts.
  const auto metadata = parseContentMetadata(otherPrefixes(
      "<d:getContentMetadataResponse><d:contentMetadata><d:metadata><meta:title>Название</meta:title>"
      "<meta:title>второе</meta:title><d:size>12</d:size><d:meta name=\"other\" content=\"o\"/>"
      "<d:meta name=\"audio_title\" content=\"at.mp3\"/></d:metadata></d:contentMetadata></d:getContentMetadataResponse>"));
  EXPECT_EQ(metadata.title, "") << "two titles are no title";
  EXPECT_EQ(metadata.size, "12");
  EXPECT_EQ(metadata.audioTitleUri, "at.mp3");

  // The first size exceeds the 32-bit maximum of 2147483647 and is held at that limit instead of
  // wrapping around. The second is read up to its first non-digit, giving 12.
  auto resources = parseContentResources(otherPrefixes(
      "<d:getContentResourcesResponse><d:resources><d:resource uri=\"u\" size=\"99999999999\"/>"
      "<d:resource uri=\"v\" size=\"12abc\" mimeType=\"audio/mpeg\"/></d:resources></d:getContentResourcesResponse>"));
  ASSERT_TRUE(resources.has_value());
  ASSERT_EQ(resources->size(), 2u);
  EXPECT_EQ((*resources)[0].size, INT32_MAX) << "kept within 32 bits";
  EXPECT_EQ((*resources)[1].size, 12);

  EXPECT_FALSE(parseQuestions("not xml").has_value());
  EXPECT_FALSE(parseContentResources("<unclosed>").has_value());
  // An envelope with an empty body is a readable answer without resources, so it gives an empty
  // list, while the malformed texts above give no value.
  ASSERT_TRUE(parseContentResources(otherPrefixes("")).has_value());
  EXPECT_TRUE(parseContentResources(otherPrefixes(""))->empty());
  // This reader returns a plain record and not an optional, so text that can't be parsed shows
  // only as a record with nothing filled in.
  EXPECT_EQ(parseContentMetadata("<<<"), DaisyContentMetadata());
  const DaisyFaultInfo fault = readFault("<a>");
  EXPECT_EQ(fault.kind, -1);
  EXPECT_EQ(fault.code, "");
}

TEST(DaisyAnswerReaders, entitiesAndDtdsAreNotExpanded)
{
  // The entity t stands for "true". If the parser replaced it, the result element would contain
  // exactly the accepted text and the answer would count as a successful log-on. The other entity
  // names a local file.
  const std::string answer =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE s:Envelope [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY t \"true\">]>\n"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><logOnResponse xmlns=\"" +
      std::string(kDo) + "\"><logOnResult>&t;</logOnResult></logOnResponse><q>&x;</q></s:Body></s:Envelope>";
  // The prefixes in the path are the reader's own. They match through their namespaces, although
  // the answer writes "s" for the envelope and no prefix for the protocol elements, so the false
  // result doesn't come from a difference in prefixes.
  EXPECT_FALSE(isResultTrue(answer, "/SoapEnv:Envelope/SoapEnv:Body/do:logOnResponse/do:logOnResult/text()"));
}

}  // namespace
