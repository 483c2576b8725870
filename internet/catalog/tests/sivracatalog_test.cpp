// The catalogue protocol against the fake catalogue service: the token, the link exchange with
// requests performed for the service, the format choice, its limits and a Stop on the way.
#include "internet/catalog/sivracatalog.h"
#include "internet/catalog/tests/catalog_fixture.h"
#include "internet/catalog/youtube_audio_format.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "testsupport/cFakeCatalogService.h"
#include "testsupport/cLogCapture.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using catalog_test::setServiceAddress;
using Entry = cFakeCatalogService::AudioEntry;
using Ask = cFakeCatalogService::ProxyAsk;

// Runs the token request and the link exchange against a fake service that answers through two
// local web servers: the token comes from the secure one, the exchange and the pages fetched for
// the service from the plain one. A test first scripts the service with a token, the expected page
// and a row of answers, then makes the call, and then compares what the caller got with what the
// servers saw. The script has to be complete before the call, since the answers are used in the
// order they were added. Stop travels through the keyboard's pending key, which is shared by all
// tests of the process and is therefore emptied in SetUp.
constexpr char kPage[] = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
// Compared as a whole line, name and value. The digits are the numbers that the base fixture gives
// to WebClientSetConfig: 302, then 1 padded to 001, then 4901. Changing them there changes this
// line.
constexpr char kVersionLine[] = "Vocamor-Ver: 3020014901";

// Puts the fake service on top of the base fixture's two servers and keeps the arguments of
// SivracatalogDoYoutube as members: the context goes in and carries state between calls, the
// formats and the chosen index come out.
class Sivracatalog : public catalog_test::cWebServicesTest {
protected:
  void SetUp() override
  {
    cWebServicesTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this check the
    // lines below would use server pointers that may still be null.
    if (HasFatalFailure()) return;
    m_service = std::make_unique<cFakeCatalogService>(*m_secure, *m_plain);
    // The address rows are written once, although tests later replace m_service. That works
    // because each new service sits on the same two servers.
    ASSERT_TRUE(setServiceAddress(eServiceCatalog, m_service->catalogBase()));
    ASSERT_TRUE(setServiceAddress(eServiceLinkProxy, m_service->linkProxyBase()));
    m_context.pageUrl = kPage;
    m_context.logCallback = webLogToProgram;
    // A key left pending by an earlier test would break the first request off.
    kbd_take_pending_key();
    // The page a request performed for the service fetches.
    m_plain->handle("/watch", [](const cFakeHttpServer::Request&) {
      cFakeHttpServer::Answer answer;
      // The name X-Watch appears twice so that a test can see which value is posted back; the
      // cookie is there for the test of the exchange's own cookies.
      answer.headers = {{"X-Watch", "first"}, {"X-Watch", "second"}, {"Set-Cookie", "yt=visitor-1; Path=/"}};
      answer.body = "<html>watch page</html>";
      answer.contentType = "text/html";
      return answer;
    });
  }

  void TearDown() override
  {
    // The handle and the service go first, while the servers they use still exist; the base
    // TearDown then destroys those.
    m_context.releaseHandle();
    m_service.reset();
    cWebServicesTest::TearDown();
  }

  // A request for the service to hand to the device. It points at the plain server, and X-Asked
  // lets a test recognise that the service's headers were sent along.
  Ask watch(const std::string& path = "/watch") const
  {
    Ask ask;
    ask.url = m_plain->url(path);
    ask.headers = {{"X-Asked", "by-service"}};
    return ask;
  }

  static Entry entry(const std::string& formatId)
  {
    Entry made;
    made.formatId = formatId;
    made.url = "https://media.example/" + formatId;
    return made;
  }

  // A conversation of one performed request and a play_audio answer with the given formats.
  void scriptPlayAudio(const std::vector<std::string>& formatIds)
  {
    // A new service starts with an empty script and fresh counts, so a test can call this once per
    // case. The page handler belongs to the server and stays.
    m_service = std::make_unique<cFakeCatalogService>(*m_secure, *m_plain);
    m_service->setToken("tok-A");
    m_service->expectLink(kPage);
    m_service->askRequest(watch());
    std::vector<Entry> entries;
    for (const std::string& id : formatIds) entries.push_back(entry(id));
    m_service->playAudio(entries);
  }

  std::unique_ptr<cFakeCatalogService> m_service;
  SivracatalogApiContext m_context;
  std::vector<YoutubeAudioFormat> m_formats;
  // No list in these tests reaches index 99, so before the first call an index that was not
  // written differs from a choice of entry 0.
  unsigned m_chosen = 99;
};

TEST_F(Sivracatalog, ConversationPostsWhatTheDeviceReceivedAndChoosesTheFormat)
{
  // One id of each kind: another format, the playable one and a refused variant. The choice must
  // be index 1.
  scriptPlayAudio({"251", "140", "140-1"});
  m_context.token = "tok-A";
  ASSERT_TRUE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  EXPECT_EQ(m_chosen, 1u);
  ASSERT_EQ(m_formats.size(), 3u);
  EXPECT_EQ(m_formats[1].url, "https://media.example/140");
  EXPECT_EQ(m_service->tokenRequests(), 0u) << "a context with a token asks for none";
  EXPECT_EQ(m_service->linkRequests(), 1u);
  // The first exchange is answered with the request to perform, the second one posts its result
  // and gets the formats.
  EXPECT_EQ(m_service->exchanges(), 2u);
  EXPECT_EQ(m_context.curl_handle, nullptr);

  // The performed request carried the service's headers and no version header.
  const auto requests = m_plain->requests();
  // The plain server also receives the exchange itself, so the performed request has to be picked
  // out by its path.
  const auto performed = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/watch"; });
  ASSERT_NE(performed, requests.end());
  EXPECT_EQ(performed->method, "GET");
  EXPECT_EQ(performed->header("X-Asked"), "by-service");
  EXPECT_EQ(performed->header("Vocamor-Ver"), "");
  // Every request to the service carried it.
  for (const auto& lines : m_service->exchangeHeaders()) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), kVersionLine), lines.end());
  }

  const auto posted = m_service->posted();
  ASSERT_EQ(posted.size(), 1u);
  // The order of the form fields is checked too, not just their presence.
  EXPECT_EQ(posted[0].fieldOrder, (std::vector<std::string>{"body", "headers", "status"}));
  EXPECT_EQ(posted[0].status, "200");
  EXPECT_EQ(posted[0].body, "<html>watch page</html>");
  cJSON* headers = cJSON_Parse(posted[0].headers.c_str());
  ASSERT_NE(headers, nullptr) << posted[0].headers;
  const cJSON* repeated = cJSON_GetObjectItemCaseSensitive(headers, "X-Watch");
  ASSERT_TRUE(cJSON_IsString(repeated));
  // A JSON object made from a map holds one value per name, and of the two X-Watch headers the
  // later one is kept.
  EXPECT_STREQ(repeated->valuestring, "second");
  cJSON_Delete(headers);
  EXPECT_NE(posted[0].headers.find('\n'), std::string::npos) << "formatted as cJSON prints it";

  // A diagnostic file per format.
  for (unsigned i = 0; i < 3; ++i) {
    // The files are numbered by position in the list, and the formats that were not chosen get one
    // as well.
    const std::string text = m_root.readFile("/Internal Card/RUNTIME/LOGS/link-" + std::to_string(i) + "-url.txt");
    EXPECT_NE(text.find(describeAudioFormat(m_formats[i])), std::string::npos) << text;
    EXPECT_NE(text.find("Header: User-Agent: TestAgent/1.0\r\n"), std::string::npos) << text;
  }
}

TEST_F(Sivracatalog, OnlyTheFirstAacVariantIsChosenAndTheLaterOneWins)
{
  struct sCase {
    std::vector<std::string> ids;
    bool chosen;
    unsigned index;
  };
  // In the first row entries 0 and 1 are both playable, so 1 wins; in the second it is 0 and 2, so
  // 2 wins. The third has its single playable id at 0. The last has none: the call fails and the
  // index is 0.
  const sCase cases[] = {
      {{"140", "140-0"}, true, 1},
      {{"140-0", "251", "140"}, true, 2},
      {{"140-0-drc", "140-1"}, true, 0},
      {{"140-1", "140-x", "251"}, false, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.ids.front() + " ... " + c.ids.back());
    scriptPlayAudio(c.ids);
    m_context.token = "tok-A";
    EXPECT_EQ(SivracatalogDoYoutube(m_context, m_formats, m_chosen), c.chosen);
    EXPECT_EQ(m_chosen, c.index);
    EXPECT_EQ(m_formats.size(), c.ids.size()) << "the formats come back either way";
  }
}

TEST_F(Sivracatalog, AnEntryWithoutContainerEndsTheList)
{
  m_service->setToken("tok-A");
  m_service->expectLink(kPage);
  Entry incomplete = entry("140");
  incomplete.omitContainer = true;
  // The last entry is complete and would be playable. That the call fails shows the list ended at
  // the gap before it, leaving just 251, which cannot be chosen.
  m_service->playAudio({entry("251"), incomplete, entry("140")});
  m_context.token = "tok-A";
  EXPECT_FALSE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  ASSERT_EQ(m_formats.size(), 1u);
  EXPECT_EQ(m_formats[0].format_id, "251");
}

TEST_F(Sivracatalog, AServiceThatKeepsAskingGetsTwentyExchanges)
{
  m_service->setToken("tok-A");
  m_service->expectLink(kPage);
  // One scripted request is enough: as the counts below show, the fake service repeats it when
  // nothing follows.
  m_service->askRequest(watch());
  m_context.token = "tok-A";
  EXPECT_FALSE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  EXPECT_EQ(m_service->exchanges(), SIVRACATALOG_MAX_EXCHANGES);
  // The request of the last permitted exchange is still performed, so both counts equal the limit.
  EXPECT_EQ(m_plain->count("GET", "/watch"), SIVRACATALOG_MAX_EXCHANGES);
  EXPECT_TRUE(m_formats.empty());
  EXPECT_EQ(m_context.curl_handle, nullptr);
}

TEST_F(Sivracatalog, AnswersTheExchangeCannotUseEndIt)
{
  // Text that is not JSON, a do_request that lacks most of its members, and an unknown type. Each
  // must end the conversation after one exchange, without another try.
  const std::vector<std::string> answers = {"<html>Bad Gateway</html>",
                                            "{\"type\":\"do_request\",\"url\":\"http://x/\"}",
                                            "{\"type\":\"wait\"}"};
  for (const std::string& text : answers) {
    SCOPED_TRACE(text);
    m_service = std::make_unique<cFakeCatalogService>(*m_secure, *m_plain);
    m_service->setToken("tok-A");
    m_service->expectLink(kPage);
    m_service->answerRaw(text);
    m_context.token = "tok-A";
    EXPECT_FALSE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
    EXPECT_EQ(m_service->exchanges(), 1u);
    EXPECT_EQ(m_context.curl_handle, nullptr);
  }
  // A link proxy that does not know the link.
  m_context.pageUrl = "https://www.youtube.com/watch?v=unknown";
  EXPECT_FALSE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  EXPECT_EQ(m_context.curl_handle, nullptr);
}

TEST_F(Sivracatalog, APostRequestSendsItsBodyAndAGetWithABodySendsNone)
{
  m_service->setToken("tok-A");
  m_service->expectLink(kPage);
  Ask post = watch();
  post.method = "POST";
  post.body = "{\"context\":1}";
  post.headers.push_back({"Content-Type", "application/json"});
  Ask getWithBody = watch();
  // A GET with a body is not refused: the body is dropped, the log says so, and the result is
  // posted like that of the POST.
  getWithBody.body = "ignored";
  m_service->askRequest(post);
  m_service->askRequest(getWithBody);
  m_service->playAudio({entry("140")});
  m_context.token = "tok-A";
  cLogCapture log;
  EXPECT_TRUE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  std::vector<cFakeHttpServer::Request> performed;
  for (const auto& request : m_plain->requests()) {
    if (request.path == "/watch") performed.push_back(request);
  }
  ASSERT_EQ(performed.size(), 2u);
  EXPECT_EQ(performed[0].method, "POST");
  // The service's answer carries the body as base64url, so plain JSON at the server means that the
  // device decoded it before sending.
  EXPECT_EQ(performed[0].body, "{\"context\":1}");
  EXPECT_EQ(performed[0].header("Content-Type"), "application/json");
  EXPECT_EQ(performed[1].method, "GET");
  EXPECT_EQ(performed[1].body, "");
  EXPECT_TRUE(log.contains("GET method, but body is not empty!"));
  EXPECT_EQ(m_service->posted().size(), 2u);
}

TEST_F(Sivracatalog, ARequestTheDeviceCannotMakeIsPostedWithStatusZero)
{
  // Neither another scheme nor a server that is not there gets an answer; the service decides.
  m_service->setToken("tok-A");
  m_service->expectLink(kPage);
  // The first request names a local file, which must not be read and posted; the second names a
  // port where no server is expected. Both failures are reported to the service and the
  // conversation goes on to the formats, so the call as a whole succeeds.
  Ask file;
  file.url = "file:///etc/passwd";
  Ask closed;
  closed.url = "http://127.0.0.1:1/nothing";
  m_service->askRequest(file);
  m_service->askRequest(closed);
  m_service->playAudio({entry("140")});
  m_context.token = "tok-A";
  EXPECT_TRUE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  const auto posted = m_service->posted();
  ASSERT_EQ(posted.size(), 2u);
  for (const auto& result : posted) {
    EXPECT_EQ(result.status, "0");
    EXPECT_EQ(result.body, "");
    // This is how headersToJson prints an empty map.
    EXPECT_EQ(result.headers, "{\n}");
  }
}

TEST_F(Sivracatalog, PerformedRequestsKeepTheirCookiesToTheExchange)
{
  // A cookie of the device's own file for the same host.
  m_root.writeFile(kCookieFile, "127.0.0.1\tFALSE\t/\tFALSE\t0\tdevice\tdevice-secret\n");
  m_service->setToken("tok-A");
  m_service->expectLink(kPage);
  m_service->askRequest(watch());
  m_service->askRequest(watch("/watch2"));
  m_service->playAudio({entry("140")});
  m_plain->serve("/watch2", "second page", "text/html");
  m_context.token = "tok-A";
  ASSERT_TRUE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  std::string firstCookie;
  std::string secondCookie;
  for (const auto& request : m_plain->requests()) {
    if (request.path == "/watch") firstCookie = request.header("Cookie");
    if (request.path == "/watch2") secondCookie = request.header("Cookie");
  }
  EXPECT_EQ(firstCookie.find("device-secret"), std::string::npos) << firstCookie;
  // Comparing the whole header also rules out that the device's cookie was sent next to this one.
  EXPECT_EQ(secondCookie, "yt=visitor-1") << "the exchange's own cookie goes with its next request";
  EXPECT_EQ(m_root.readFile(kCookieFile).find("visitor-1"), std::string::npos) << "never into the device's file";
}

TEST_F(Sivracatalog, TokenIsAskedWhenMissingAndKeptOutOfTheLog)
{
  const std::string token = "Tk-7f3a9c2e5b1d4f60";
  m_service->setToken(token);
  m_service->expectLink(kPage);
  m_service->playAudio({entry("140")});
  // Verbose output makes the search for the token meaningful: the check for more than ten lines
  // below proves that something was logged in which it could have appeared.
  m_context.verbose = 1;
  cLogCapture log;
  ASSERT_TRUE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  EXPECT_EQ(m_service->tokenRequests(), 1u);
  EXPECT_EQ(m_context.token, token);
  EXPECT_GT(log.lines().size(), 10u);
  EXPECT_FALSE(log.contains(token));
  // The token request itself carries no version header.
  for (const auto& request : m_secure->requests()) {
    if (request.path == "/get_token/") {
      EXPECT_EQ(request.header("Vocamor-Ver"), "");
    }
  }
}

TEST_F(Sivracatalog, ARefusedOrUnusableTokenKeepsTheOldOne)
{
  struct sCase {
    int status;
    const char* token;
  };
  // Status 0 means that the service does not refuse and sends the token text. The first three rows
  // are thus refusals, the last three texts that cannot be a token: with a space, with a line
  // break inside, and empty.
  const sCase cases[] = {{401, "new"}, {403, "new"}, {500, "new"}, {0, "two words"}, {0, "line\nbreak"}, {0, ""}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.token);
    m_service->refuseToken(c.status);
    m_service->setToken(c.token);
    m_context.token = "old-token";
    EXPECT_FALSE(GetSivracatalogToken(m_context));
    EXPECT_EQ(m_context.token, "old-token");
    EXPECT_EQ(m_context.curl_handle, nullptr);
  }
  m_service->refuseToken(0);
  // A line break at the end is cut off and the rest accepted, unlike the one inside the text
  // above.
  m_service->setToken("new-token\r\n");
  EXPECT_TRUE(GetSivracatalogToken(m_context));
  EXPECT_EQ(m_context.token, "new-token");

  // Without a token no link is asked for.
  m_service->refuseToken(401);
  // With the token cleared the call has to ask for one first. That is refused, so it must give up
  // before it contacts the link service.
  m_context.token.clear();
  m_service->expectLink(kPage);
  EXPECT_FALSE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  EXPECT_EQ(m_service->linkRequests(), 0u);
  EXPECT_EQ(m_context.curl_handle, nullptr);
}

TEST_F(Sivracatalog, StopDuringAPerformedRequestEndsTheExchange)
{
  // The page is long; Stop is pressed as soon as the request reaches its server.
  std::atomic<bool> reached{false};
  m_plain->handle("/slow", [&reached](const cFakeHttpServer::Request&) {
    kbd_replace_pending_key(eScanStop);
    reached = true;
    cFakeHttpServer::Answer answer;
    // Eight MiB keep the transfer going long enough for the progress callback to run and find the
    // key.
    answer.body.assign(8u * 1024 * 1024, 'x');
    return answer;
  });
  m_service->setToken("tok-A");
  m_service->expectLink(kPage);
  m_service->askRequest(watch("/slow"));
  m_service->playAudio({entry("140")});
  m_context.token = "tok-A";
  // A result other than 0 makes curl abort the transfer. The key is taken in the process, so the
  // callback reports it once.
  m_context.progressCallback = [](void*, int64_t, int64_t, int64_t, int64_t) { return kbd_take_stop_key() ? 1 : 0; };
  EXPECT_FALSE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  EXPECT_TRUE(reached);
  EXPECT_EQ(m_service->exchanges(), 1u);
  // A request broken off by Stop is not posted, whereas one that fails by itself is posted with
  // status 0.
  EXPECT_TRUE(m_service->posted().empty());
  EXPECT_EQ(m_context.cancelled, 0) << "the flag is the helper's, not the context's";
  EXPECT_EQ(m_context.curl_handle, nullptr);
  // Takes the key out in case the callback did not, so that it cannot reach a later test.
  kbd_take_stop_key();
}

TEST_F(Sivracatalog, StopDuringARequestToTheServiceSetsTheContextsFlag)
{
  // Takes over the exchange path from the service set up earlier, so Stop now meets a request to
  // the service itself and not one performed for it. Here the context's own flag has to be set.
  m_plain->handle("/yt_proxy/exchange/", [](const cFakeHttpServer::Request&) {
    kbd_replace_pending_key(eScanStop);
    cFakeHttpServer::Answer answer;
    answer.body.assign(8u * 1024 * 1024, ' ');
    return answer;
  });
  m_service->setToken("tok-A");
  m_service->expectLink(kPage);
  m_context.token = "tok-A";
  m_context.progressCallback = [](void*, int64_t, int64_t, int64_t, int64_t) { return kbd_take_stop_key() ? 1 : 0; };
  EXPECT_FALSE(SivracatalogDoYoutube(m_context, m_formats, m_chosen));
  EXPECT_EQ(m_context.cancelled, 1);
  EXPECT_EQ(m_context.curl_handle, nullptr);
  kbd_take_stop_key();
}

TEST_F(Sivracatalog, ExtractionAddressesReachTheArticle)
{
  // The page has its own "?", "&" and "=" and a two-byte UTF-8 letter. They must be
  // percent-encoded, or "&c=" would read as a parameter of the extraction address; the letter
  // becomes %D0%B4.
  const std::string page = "https://news.example/a?b=1&c=\xD0\xB4";
  m_service->serveArticle(page, "Article text");
  for (const bool mobile : {false, true}) {
    const std::string url = sivracatalogExtractUrl(page, mobile);
    EXPECT_NE(url.find(mobile ? "/extract/?m_url=https%3A%2F%2Fnews.example%2Fa%3Fb%3D1%26c%3D%D0%B4"
                              : "/extract/?url=https%3A%2F%2Fnews.example%2Fa%3Fb%3D1%26c%3D%D0%B4"),
              std::string::npos)
        << url;
    EXPECT_NE(url.find("&extractor=ArticleExtractor&output=text&extractImages="), std::string::npos) << url;
    m_context.pageUrl = url;
    // GetWebPage works on the handle in the context, which SivracatalogDoYoutube is not there to
    // create, so the test makes one per address and releases it at the end of the round.
    m_context.curl_handle = curlEasyInitEx(url.c_str(), 30, nullptr, false, webLogToProgram, nullptr);
    int result = -1;
    long status = 0;
    std::string type;
    std::string body;
    EXPECT_TRUE(m_context.GetWebPage(result, status, type, body, 30));
    EXPECT_EQ(body, "Article text");
    m_context.releaseHandle();
  }
  EXPECT_EQ(sivracatalogVersionHeader(), kVersionLine);
}

}  // namespace
