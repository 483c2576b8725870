/*
 * Checks the program's libcurl calls from both ends: what the client gets back and what a local
 * fake server recorded. Four tests make real transfers, each against a server of its own, and
 * gather the body through appendBody into a string. One test covers helpers that need no transfer.
 * The last runs in a child process, because the outcome of opening libcurl is settled once per
 * process; there the calls are made with no library behind them, and whatever differs comes back
 * as text and an exit code.
 */
#include "platform/curlext/curl_library.h"
#include "platform/curlext/curlext.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace curl_library_test {
namespace {

// The write callback must return the number of bytes it was given, as libcurl ends the transfer
// with a write error on another count. userdata is the std::string set as CURLOPT_WRITEDATA, so
// that string has to live until the transfer is over.
size_t appendBody(char* data, size_t size, size_t count, void* userdata)
{
  static_cast<std::string*>(userdata)->append(data, size * count);
  return size * count;
}

using cEasy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// unique_ptr does not run its deleter on null, so a failed curl_easy_init can be returned as it is
// and the caller checks for it.
cEasy makeEasy()
{
  return cEasy(curl_easy_init(), curl_easy_cleanup);
}

// A GET through a redirect, resumed at an offset, with a header of our own: a long (follow the
// redirect), strings (URL, header text), a callback with its data pointer and a curl_off_t
// (the resume offset) each reach libcurl, and getinfo reads a long, a curl_off_t and a text back.
TEST(CurlLibrary, EasyOptionsOfEveryTypeReachLibcurl)
{
  cFakeHttpServer server;
  ASSERT_TRUE(server.running());
  server.serve("/book.txt", "0123456789abcdefghij", "text/plain");
  server.redirect("/moved", "/book.txt");
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);

  cEasy easy = makeEasy();
  ASSERT_NE(easy, nullptr);
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, "X-Forwarded-Check: slist");
  ASSERT_NE(headers, nullptr);
  const std::string url = server.url("/moved");
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str()), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, appendBody), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body), CURLE_OK);
  // The body has 20 bytes, so resuming at 12 leaves indexes 12 to 19, the 8 bytes "cdefghij". The
  // cast matters because the option is read as a curl_off_t.
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(12)), CURLE_OK);
  ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
  // libcurl keeps a pointer to the header list instead of copying it, so the list can be freed
  // only after the transfer.
  curl_slist_free_all(headers);

  EXPECT_EQ(body, "cdefghij");
  long status = 0;
  long redirects = 0;
  curl_off_t received = 0;
  char* effective = nullptr;
  EXPECT_EQ(curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  EXPECT_EQ(curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &redirects), CURLE_OK);
  EXPECT_EQ(curl_easy_getinfo(easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &received), CURLE_OK);
  EXPECT_EQ(curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective), CURLE_OK);
  // This is the status of the last response: 206 for the partial body, not that of the redirect
  // before it.
  EXPECT_EQ(status, 206);
  EXPECT_EQ(redirects, 1);
  EXPECT_EQ(received, 8);
  ASSERT_NE(effective, nullptr);
  // The text belongs to the handle, so it is compared while the handle is still alive.
  EXPECT_EQ(std::string(effective), server.url("/book.txt"));

  const auto seen = server.requests();
  // The redirect and its target are separate requests, so index 1 is the one that has to carry the
  // range and the header.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/book.txt");
  EXPECT_EQ(seen[1].range, "bytes=12-");
  EXPECT_EQ(seen[1].header("X-Forwarded-Check"), "slist");
}

// A POST whose size (a curl_off_t) is shorter than its buffer: the server gets exactly that many
// bytes; after a reset the handle forgets the options and GETs.
TEST(CurlLibrary, PostSizeAndResetReachLibcurl)
{
  cFakeHttpServer server;
  ASSERT_TRUE(server.running());
  server.handle("/echo", [](const cFakeHttpServer::Request& request) {
    cFakeHttpServer::Answer answer;
    // Echoing the method and the body in one string lets a single comparison show both.
    answer.body = request.method + ":" + request.body;
    return answer;
  });
  cEasy easy = makeEasy();
  ASSERT_NE(easy, nullptr);
  std::string body;
  const std::string url = server.url("/echo");
  const char fields[] = "name=value&rest-not-sent";
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, fields);
  // The first 10 bytes of the buffer are "name=value"; without the size libcurl would send up to
  // the terminating null. The buffer itself is not copied and has to outlive the transfer.
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(10)), CURLE_OK);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
  EXPECT_EQ(body, "POST:name=value");

  // The reset also drops the URL, the callback and its data pointer, so they are set again below,
  // this time with a fresh string.
  curl_easy_reset(easy.get());
  std::string second;
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &second);
  ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
  EXPECT_EQ(second, "GET:");
}

// Two transfers driven by one multi handle to their end, with a multi option of its own.
TEST(CurlLibrary, MultiInterfaceRunsTransfersToTheirEnd)
{
  cFakeHttpServer server;
  ASSERT_TRUE(server.running());
  server.serve("/a", "first body");
  server.serve("/b", "second body, longer");
  // Declared before the easy handles and so destroyed after them, which is the order libcurl asks
  // for.
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 1L), CURLM_OK);
  const std::string urls[] = {server.url("/a"), server.url("/b")};
  // The addresses of these strings go to libcurl as write data, hence a fixed array. The vector of
  // handles may grow, since that moves the owners and not the handles themselves.
  std::string bodies[2];
  std::vector<cEasy> handles;
  for (int i = 0; i < 2; ++i) {
    handles.push_back(makeEasy());
    ASSERT_NE(handles.back(), nullptr);
    curl_easy_setopt(handles.back().get(), CURLOPT_URL, urls[i].c_str());
    curl_easy_setopt(handles.back().get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handles.back().get(), CURLOPT_WRITEDATA, &bodies[i]);
    ASSERT_EQ(curl_multi_add_handle(multi.get(), handles.back().get()), CURLM_OK);
  }
  // With no poll in progress, the wakeup makes the next curl_multi_poll return at once, so it does
  // not disturb the loop.
  EXPECT_EQ(curl_multi_wakeup(multi.get()), CURLM_OK);

  int done = 0;
  // Bounds the loop, so that a stuck transfer fails the check of done below instead of hanging the
  // test run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (done < 2 && std::chrono::steady_clock::now() < deadline) {
    int running = 0;
    ASSERT_EQ(curl_multi_perform(multi.get(), &running), CURLM_OK);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      ASSERT_EQ(message->msg, CURLMSG_DONE);
      // The result is read before the handle is removed, because the message does not survive
      // curl_multi_remove_handle.
      EXPECT_EQ(message->data.result, CURLE_OK);
      EXPECT_EQ(curl_multi_remove_handle(multi.get(), message->easy_handle), CURLM_OK);
      ++done;
    }
    long timeout = 0;
    EXPECT_EQ(curl_multi_timeout(multi.get(), &timeout), CURLM_OK);
    // Once both transfers are done there is nothing left to wait for, and a poll could sit out its
    // full 1000 ms.
    if (done < 2) {
      ASSERT_EQ(curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr), CURLM_OK);
    }
  }
  ASSERT_EQ(done, 2);
  EXPECT_EQ(bodies[0], "first body");
  EXPECT_EQ(bodies[1], "second body, longer");
}

// The helpers without a transfer: escaping and its release, dates, error texts, and an option
// number outside every type range (refused before libcurl could misread its argument).
TEST(CurlLibrary, HelpersForwardAndUnknownOptionsAreRefused)
{
  // A length of 0 makes libcurl measure the text itself. The ü is two bytes in UTF-8 and so gives
  // two escapes, %C3%BC.
  char* escaped = curl_easy_escape(nullptr, "a b/ü", 0);
  ASSERT_NE(escaped, nullptr);
  EXPECT_STREQ(escaped, "a%20b%2F%C3%BC");
  curl_free(escaped);
  EXPECT_EQ(curl_getdate("Sun, 06 Nov 1994 08:49:37 GMT", nullptr), 784111777);
  EXPECT_EQ(curl_getdate("not a date", nullptr), -1);
  EXPECT_STREQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");

  cEasy easy = makeEasy();
  ASSERT_NE(easy, nullptr);
  // libcurl groups option numbers by argument type in steps of 10000, the highest group starting
  // at 40000, so 60001 tells nothing about how to read the argument.
  EXPECT_EQ(curl_easy_setopt(easy.get(), static_cast<CURLoption>(60000 + 1), 1L), CURLE_UNKNOWN_OPTION);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(curl_multi_setopt(multi.get(), static_cast<CURLMoption>(60000 + 1), 1L), CURLM_UNKNOWN_OPTION);
}

// The TLS report reads the handshake through OpenSSL as libcurl loaded it, and it matches what
// the server saw.
TEST(CurlLibrary, TlsReportOfAnHttpsTransfer)
{
  cTempDeviceRoot root;
  cFakeHttpCa ca(root.root());
  ASSERT_TRUE(ca.ok());
  cFakeHttpServer server(ca.certFile(), ca.keyFile());
  ASSERT_TRUE(server.running());
  server.serve("/", "secure");
  cEasy easy = makeEasy();
  ASSERT_NE(easy, nullptr);
  std::string body;
  const std::string url = server.url("/");
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  // The server's certificate comes from the test's own CA, which the default trust store does not
  // know; without this the handshake would fail verification.
  curl_easy_setopt(easy.get(), CURLOPT_CAINFO, ca.caFile().c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  // Has to come before the transfer, since the parameters are recorded during the handshake.
  ASSERT_EQ(curl_tls_info_install(easy.get()), CURLE_OK);
  ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
  EXPECT_EQ(body, "secure");

  char version[32];
  char cipher[64];
  ASSERT_EQ(curl_easy_get_tls_info(easy.get(), version, sizeof version, cipher, sizeof cipher), 0);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::string(version), seen[0].tlsVersion);
  EXPECT_EQ(std::string(cipher), seen[0].tlsCipher);
  // Keeps the comparison above from passing on two empty names.
  EXPECT_FALSE(seen[0].tlsCipher.empty());
}

// Guards g_missingLines, which the sink fills and missingLibraryProblems reads.
std::mutex g_missingLock;
std::vector<std::string> g_missingLines;

void keepMissingLine(int flag, const char* text)
{
  std::lock_guard guard(g_missingLock);
  // Only the low byte of the flag is kept, so an error flag of 0x101 gives a line starting with "1
  // ".
  g_missingLines.push_back(std::to_string(flag & 0xFF) + " " + text);
}

// Every call of a process whose libcurl cannot be opened, as libcurl reports failure; empty
// when all are as expected, else what differed.
std::string missingLibraryProblems()
{
  std::string problems;
  // Differences are collected instead of asserted, so one run of the child reports all of them.
  auto expect = [&problems](bool ok, const char* what) {
    if (!ok) problems += std::string(what) + "\n";
  };
  curl_sdlog_set_callback(keepMissingLine);
  // Has to precede the first open: this early init is expected to succeed, while the same call
  // after the failed open must fail.
  expect(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK, "curl_global_init before the load is kept");
  expect(!curlext_open_libcurl("libcurl-absent.so.4"), "the absent library is not usable");
  // Even the real soname must be refused now, because the failed first attempt stands for the
  // whole process.
  expect(!curlext_open_libcurl(kCurlextLibcurlSoname), "the process keeps its first answer");
  expect(curl_global_init(CURL_GLOBAL_ALL) == CURLE_FAILED_INIT, "curl_global_init");
  expect(curl_easy_init() == nullptr, "curl_easy_init");
  // A non-null address that is no handle at all. The calls below have to fail without looking at
  // what it points to.
  CURL* fake = reinterpret_cast<CURL*>(&problems);
  expect(curl_easy_setopt(fake, CURLOPT_URL, "http://127.0.0.1/") == CURLE_FAILED_INIT, "setopt text");
  expect(curl_easy_setopt(fake, CURLOPT_TIMEOUT, 5L) == CURLE_FAILED_INIT, "setopt long");
  expect(curl_easy_setopt(fake, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(1)) == CURLE_FAILED_INIT,
         "setopt curl_off_t");
  expect(curl_easy_perform(fake) == CURLE_FAILED_INIT, "curl_easy_perform");
  long status = 7;
  // The 7 shows that a failed call leaves the caller's variable untouched.
  expect(curl_easy_getinfo(fake, CURLINFO_RESPONSE_CODE, &status) == CURLE_FAILED_INIT && status == 7,
         "curl_easy_getinfo");
  // The calls without a result are checked only by returning; passing this address on to a real
  // library would corrupt the string.
  curl_easy_reset(fake);
  curl_easy_cleanup(fake);
  expect(std::strcmp(curl_easy_strerror(CURLE_FAILED_INIT), "Failed initialization") == 0, "curl_easy_strerror");
  expect(curl_easy_escape(nullptr, "a b", 3) == nullptr, "curl_easy_escape");
  curl_free(fake);
  expect(curl_getdate("Sun, 06 Nov 1994 08:49:37 GMT", nullptr) == -1, "curl_getdate");
  expect(curl_slist_append(nullptr, "X: y") == nullptr, "curl_slist_append");
  curl_slist_free_all(reinterpret_cast<curl_slist*>(&problems));
  expect(curl_multi_init() == nullptr, "curl_multi_init");
  CURLM* multi = reinterpret_cast<CURLM*>(&problems);
  expect(curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 2L) == CURLM_INTERNAL_ERROR, "curl_multi_setopt");
  expect(curl_multi_add_handle(multi, fake) == CURLM_INTERNAL_ERROR, "curl_multi_add_handle");
  expect(curl_multi_remove_handle(multi, fake) == CURLM_INTERNAL_ERROR, "curl_multi_remove_handle");
  int running = 3;
  // The outputs start at 3 to prove that they are written even on failure: a caller looping until
  // running is 0 then stops.
  expect(curl_multi_perform(multi, &running) == CURLM_INTERNAL_ERROR && running == 0, "curl_multi_perform");
  int ready = 3;
  expect(curl_multi_poll(multi, nullptr, 0, 10, &ready) == CURLM_INTERNAL_ERROR && ready == 0, "curl_multi_poll");
  expect(curl_multi_wakeup(multi) == CURLM_INTERNAL_ERROR, "curl_multi_wakeup");
  long timeout = 3;
  // In libcurl -1 means that no timeout is set.
  expect(curl_multi_timeout(multi, &timeout) == CURLM_INTERNAL_ERROR && timeout == -1, "curl_multi_timeout");
  int queued = 3;
  expect(curl_multi_info_read(multi, &queued) == nullptr && queued == 0, "curl_multi_info_read");
  expect(curl_multi_cleanup(multi) == CURLM_INTERNAL_ERROR, "curl_multi_cleanup");
  // The sink is cleared before the lock is taken below; keepMissingLine takes the same mutex,
  // which is not recursive.
  curl_sdlog_set_callback(nullptr);

  std::lock_guard guard(g_missingLock);
  // All the failing calls above together may leave just one line, the one about the library that
  // did not open.
  expect(g_missingLines.size() == 1, "told once");
  if (!g_missingLines.empty()) {
    expect(g_missingLines[0].rfind("1 ", 0) == 0, "told as an error");
    expect(g_missingLines[0].find("libcurl-absent.so.4") != std::string::npos, "the soname is told");
  }
  if (!problems.empty()) {
    for (const std::string& line : g_missingLines) problems += "logged: " + line + "\n";
  }
  return problems;
}

// In a process of its own, so that nothing before has opened libcurl.
TEST(CurlLibrary, MissingLibraryFailsEveryCallAndIsToldOnce)
{
  // This style starts the test binary anew for the child, where a plain fork would inherit a
  // libcurl already opened by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No problems become exit code 0, anything else 1. stderr is unbuffered, so the text is out
  // before std::_Exit, which skips the static destructors.
  EXPECT_EXIT(
      {
        const std::string problems = missingLibraryProblems();
        std::fputs(problems.c_str(), stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "calls that did not fail as libcurl does are on the child's stderr";
}

}  // namespace
}  // namespace curl_library_test
