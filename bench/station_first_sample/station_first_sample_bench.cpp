// Play on a station entry as the node runs it once the document is fetched: the station
// document parsed, the network options set, the medium stream opened through our curl reader
// and played, until the capture device holds the first sample that is not silence. Each round
// is timed on the host's clock from the parse to that sample (the program's clock at its real
// pace); the median of the repetitions is the figure. The station server and BASS are set up
// once and end before main returns.
#include "bench/first_sample.h"
#include "internet/nodes/internet_radiostation.h"
#include "internet/webhelpers/bass_curl_stream.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "testsupport/cFakeStationServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/radiostation_xml.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr char kLive[] = "/live.mp3";
// Samples quieter than this count as silence (the tone peaks near 4096).
constexpr int kSilence = 64;

struct sBench {
  cTempDeviceRoot root;
  std::string capture = root.root() + "/played.wav";
  std::unique_ptr<cFakeStationServer> stations;
  std::string document;

  bool up()
  {
    setenv("VOCAMOR_AUDIO", ("capture:" + capture).c_str(), 1);
    clock_set_time_scale(1);
    stations = std::make_unique<cFakeStationServer>(1);
    if (!stations->addStation(kLive, cFakeStationServer::eMp3, 2)) return false;
    sRadiostationXml station;
    station.title = "Bench";
    station.urlMed = stations->url(kLive);
    station.stationUid = "bench";
    document = radiostationXml(station);
    return BASS_Init(-1, 44100, 0, nullptr, nullptr);
  }

  void down()
  {
    BASS_Free();
    stations.reset();
  }

  long captured() const { return captureBytes(capture); }

  // Whether a sample beyond `offset` of the capture file is not silence; `offset` moves on.
  bool heardSince(long& offset) const
  {
    FILE* file = std::fopen(capture.c_str(), "rb");
    if (!file) return false;
    // The header is rewritten as the file grows: the samples start after its 44 bytes.
    if (offset < 44) offset = 44;
    std::fseek(file, offset, SEEK_SET);
    int16_t block[4096];
    bool heard = false;
    size_t got;
    while (!heard && (got = std::fread(block, sizeof(int16_t), 4096, file)) > 0) {
      for (size_t i = 0; i < got && !heard; ++i) heard = block[i] > kSilence || block[i] < -kSilence;
      offset += static_cast<long>(got * sizeof(int16_t));
    }
    std::fclose(file);
    return heard;
  }
};

sBench* g_bench = nullptr;

void BM_StationFirstSample(benchmark::State& state)
{
  for (auto _ : state) {
    // What the last round's stream left in the output queue is written by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long offset = g_bench->captured();
    const auto begin = std::chrono::steady_clock::now();
    InetStationInfo station;
    if (!parseInternetRadiostationXml(g_bench->document, station)) {
      state.SkipWithError("the station document did not parse");
      break;
    }
    BASS_SetConfig(11, 10000);
    BASS_SetConfigPtr(16, "varuriduduvivu405");
    BASS_SetConfig(60, 1);
    BASS_SetConfigPtr(17, nullptr);
    const HSTREAM stream = BASS_StreamCreateCURL(station.url_med.c_str(), 0, "varuriduduvivu405", nullptr, nullptr);
    if (!stream || !BASS_ChannelPlay(stream, FALSE)) {
      state.SkipWithError("the stream did not open");
      break;
    }
    const std::optional<double> took =
        secondsUntilHeard(begin, std::chrono::seconds(30), [&] { return g_bench->heardSince(offset); });
    BASS_StreamFree(stream);
    if (!reportRound(state, took)) break;
  }
}

}  // namespace

int main(int argc, char** argv)
{
  registerFirstSample("BM_StationFirstSample", BM_StationFirstSample, 9);
  sBench bench;
  return runFirstSampleBench(argc, argv, bench, g_bench, "the station or the audio library could not be set up");
}
