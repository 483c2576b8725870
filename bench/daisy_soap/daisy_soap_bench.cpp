// The DAISY Online client's round trip: envelope formatted, posted over HTTPS on a kept
// connection with the session cookie, the answer read with XPath. The curl tool posting the
// same envelope to the same service is the reference (a new process and TLS session each
// time, so it shows the floor of a cold exchange rather than a goal).
#include "app/log/sdlog.h"
#include "online/daisyonline/DaisyOnlineClient.h"
#include "online/daisyonline/daisy_online_envelopes.h"
#include "sound/bassio/curl_safe.h"
#include "testsupport/cFakeDaisyOnlineServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kBooks = 20;

cFakeDaisyOnlineServer* g_server = nullptr;
DaisyOnlineClient* g_client = nullptr;
std::string g_envelopeFile;
std::string g_cookieFile;

void BM_DaisyRoundTrip(benchmark::State& state)
{
  for (auto _ : state) {
    const auto list = g_client->getContentList("issued", 0, -1, true);
    if (!list || list->size() != kBooks) {
      state.SkipWithError("no bookshelf");
      return;
    }
  }
}

void BM_CurlTool(benchmark::State& state)
{
  const std::vector<std::string> command = {"curl", "-s", "-o", "/dev/null", "--cacert", g_server->caFile(),
                                            "-b", g_cookieFile, "-H", "SOAPAction: /getContentList",
                                            "--data-binary", "@" + g_envelopeFile, g_server->serviceUrl()};
  for (auto _ : state) {
    if (!runProgram(command)) {
      state.SkipWithError("curl failed");
      return;
    }
  }
}

BENCHMARK(BM_DaisyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  sdlog_set_level(eLevelAlways);
  cTempDeviceRoot root;
  std::filesystem::create_directories(root.root() + "/daisy");
  cFakeDaisyOnlineServer server(root.root() + "/daisy");
  server.setKeepAlive(true);
  if (!server.start()) {
    std::fprintf(stderr, "the fake library did not start\n");
    return 1;
  }
  for (int n = 1; n <= kBooks; ++n) {
    cFakeDaisyOnlineServer::Book book;
    book.id = "book-" + std::to_string(n);
    book.title = "Книга номер " + std::to_string(n);
    book.fragments = 1;
    book.fragmentSeconds = 1;
    book.audioTitle = true;
    if (!server.addBook(book, true)) {
      std::fprintf(stderr, "ffmpeg could not make the fragments\n");
      return 1;
    }
  }
  setenv(HTTP_CA_FILE_ENV, server.caFile().c_str(), 1);
  auto client = std::make_unique<DaisyOnlineClient>(server.serviceUrl());
  if (!client->initDaisyOnline("reader", "secret", true)) {
    std::fprintf(stderr, "log-on failed\n");
    return 1;
  }
  g_server = &server;
  g_client = client.get();
  g_cookieFile = root.hostPath(DAISY_ONLINE_COOKIE_FILE);
  g_envelopeFile = root.root() + "/envelope.xml";
  std::ofstream(g_envelopeFile) << formatEnvelope(daisy_envelope::kGetContentList, "issued", 0, -1);
  // The client's own diagnostics go to the standard streams; the numbers matter here.
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  client.reset();
  return 0;
}
