// One link retrieval as Play on a video runs it: the link request, four requests the service
// asks the device to perform (each a fresh page of 64 KiB, posted back in base64url), and the
// play_audio answer with the format choice; the context already holds a token. Every round
// makes and releases the two handles of the exchange, as the program does. The servers, the
// test CA and the device root are set up once; their threads end before main returns.
#include "internet/catalog/sivracatalog.h"
#include "internet/catalog/tests/catalog_fixture.h"
#include "testsupport/cFakeCatalogService.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr char kPage[] = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
constexpr int kProxied = 4;
constexpr size_t kPageBytes = 64 * 1024;

class cLinkBench : public catalog_test::cWebServicesTest {
public:
  bool up()
  {
    SetUp();
    if (HasFailure()) return false;
    m_service = std::make_unique<cFakeCatalogService>(*m_secure, *m_plain);
    m_service->setToken("bench-token");
    m_service->expectLink(kPage);
    m_plain->serve("/watch", std::string(kPageBytes, 'w'), "text/html");
    for (int i = 0; i < kProxied; ++i) {
      cFakeCatalogService::ProxyAsk ask;
      ask.url = m_plain->url("/watch");
      ask.method = i % 2 ? "POST" : "GET";
      ask.body = i % 2 ? "{\"videoId\":\"dQw4w9WgXcQ\"}" : "";
      ask.headers = {{"User-Agent", "Mozilla/5.0"}, {"Accept-Language", "en-US"}};
      m_service->askRequest(ask);
    }
    cFakeCatalogService::AudioEntry playable;
    playable.formatId = "140";
    playable.url = "https://media.example/140";
    cFakeCatalogService::AudioEntry other = playable;
    other.formatId = "251";
    m_service->playAudio({other, playable});
    return catalog_test::setServiceAddress(eServiceCatalog, m_service->catalogBase()) &&
           catalog_test::setServiceAddress(eServiceLinkProxy, m_service->linkProxyBase());
  }
  void down()
  {
    m_service.reset();
    TearDown();
  }
  // One conversation; false when it did not end with the playable format.
  bool converse()
  {
    m_service->restart();
    SivracatalogApiContext context;
    context.pageUrl = kPage;
    context.token = "bench-token";
    std::vector<YoutubeAudioFormat> formats;
    unsigned chosen = 0;
    const bool ok = SivracatalogDoYoutube(context, formats, chosen);
    return ok && chosen == 1 &&
           m_service->exchanges() == kProxied + 1;
  }

private:
  void TestBody() override {}
  std::unique_ptr<cFakeCatalogService> m_service;
};

cLinkBench* g_bench = nullptr;

void BM_LinkConversation(benchmark::State& state)
{
  for (auto _ : state) {
    if (!g_bench->converse()) {
      state.SkipWithError("the conversation did not choose the playable format");
      break;
    }
  }
  state.counters["exchanges/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * (kProxied + 1)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinkConversation)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  cLinkBench bench;
  if (!bench.up()) {
    std::fprintf(stderr, "the fake catalogue could not be set up\n");
    return 1;
  }
  g_bench = &bench;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_bench = nullptr;
  bench.down();
  return 0;
}
