// The Wi-Fi module's package check against `md5sum` over the same four images, once at the
// sizes of a real ESP8266 package and once with a 64 MB user image, where the digest itself
// dominates. The check runs where the program runs it, inside a running process; md5sum runs
// as a fresh process through the launcher, and its start-up (md5sum of an empty file) is taken
// off so that both sides count the same work: digesting the images (ours also reads the
// manifest).
// Reports the median times and their ratio (goal: at most 1.2 times md5sum's).
#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/utils/md5.h"
#include "bench/launch/launched_run.h"
#include "connectivity/firmware/esp_manifest.h"
#include "connectivity/firmware/esp_package.h"
#include "platform/devroot/devroot.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kIterations = 7;

struct sPackage {
  const char* name;
  size_t user1Bytes;
  int peerRepeats;  // how often one md5sum run digests the four images, so that its start-up
                    // jitter does not swamp a small package's digest time
};
const sPackage kPackages[] = {{"real sizes", 420 * 1024, 200}, {"64 MB user image", 64u << 20, 1}};

const char* const kImageNames[] = {"boot_v1.6.bin", "user1.4096.new.4.bin", "esp_init_data_default.bin", "blank.bin"};

std::unique_ptr<cTempDeviceRoot> g_root;
std::map<std::string, std::vector<double>> g_ms;

std::string bytes(size_t count, unsigned seed)
{
  std::mt19937 random(seed);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Lays the package under "/p<index>" of the bench root.
void layPackage(size_t index, const sPackage& package)
{
  const std::string folder = "/p" + std::to_string(index) + "/";
  const size_t sizes[] = {4080, package.user1Bytes, 128, 4096};
  std::string manifest = "version=1234\n";
  const char* keys[] = {"boot", "user1", "init", "blank"};
  for (size_t i = 0; i < 4; ++i) {
    const std::string content = bytes(sizes[i], static_cast<unsigned>(i + 1));
    g_root->writeFile(folder + kImageNames[i], content);
    manifest += std::string(keys[i]) + "=" + kImageNames[i] + "\n" + keys[i] + "_md5=" + md5_hex(content) + "\n";
  }
  g_root->writeFile(folder + "fw-manifest.txt", manifest);
}

double median(std::vector<double> values)
{
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void measure(benchmark::State& state, const std::string& key, const std::vector<std::string>& command)
{
  for (auto _ : state) {
    const sLaunchedRun run = launched_run(command);
    if (!run.ok) {
      state.SkipWithError((key + " failed").c_str());
      return;
    }
    g_ms[key].push_back(run.ms);
    state.SetIterationTime(run.ms / 1000);
  }
}

// The package check as the program makes it: the manifest, then each image's sum.
bool packageCheck(const std::string& folder)
{
  EspFirmwareUpdateInfo info;
  info.root = cu_utf8_to_unicode(folder);
  EspFirmwareManifest manifest;
  std::string error;
  if (!EspLoadManifest(info.root + L"/fw-manifest.txt", manifest, error)) return false;
  return EspCheckFirmwareFile(info, manifest.boot, manifest.bootMd5, info.boot) &&
         EspCheckFirmwareFile(info, manifest.user1, manifest.user1Md5, info.user1) &&
         EspCheckFirmwareFile(info, manifest.init, manifest.initMd5, info.init) &&
         EspCheckFirmwareFile(info, manifest.blank, manifest.blankMd5, info.blank);
}

void BM_OursPackageCheck(benchmark::State& state)
{
  const std::string index = std::to_string(state.range(0));
  devroot_set_root(g_root->root());
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    if (!packageCheck("/p" + index)) {
      state.SkipWithError("the package check failed");
      return;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    g_ms["ours" + index].push_back(took.count());
    state.SetIterationTime(took.count() / 1000);
  }
}

void BM_PeerMd5sum(benchmark::State& state)
{
  const size_t index = static_cast<size_t>(state.range(0));
  std::vector<std::string> command = {"/usr/bin/md5sum"};
  for (int repeat = 0; repeat < kPackages[index].peerRepeats; ++repeat) {
    for (const char* name : kImageNames) command.push_back(g_root->hostPath("/p" + std::to_string(index) + "/" + name));
  }
  measure(state, "peer" + std::to_string(index), command);
}

void BM_PeerMd5sumStartUp(benchmark::State& state)
{
  measure(state, "peerStartUp", {"/usr/bin/md5sum", g_root->hostPath("/empty")});
}

void report()
{
  const double startUp = median(g_ms["peerStartUp"]);
  std::printf("\nmedians of %d runs; md5sum's start-up (%.2f ms) taken off its runs, which digest the package\n"
              "several times over for the small package\n",
              kIterations, startUp);
  std::printf("%-18s %9s %9s %6s\n", "package", "ours ms", "md5sum ms", "ratio");
  for (size_t i = 0; i < std::size(kPackages); ++i) {
    const double ours = median(g_ms["ours" + std::to_string(i)]);
    const double peer =
        std::max(median(g_ms["peer" + std::to_string(i)]) - startUp, 0.001) / kPackages[i].peerRepeats;
    const double ratio = peer > 0 ? ours / peer : 0;
    std::printf("%-18s %9.2f %9.2f %6.2f%s\n", kPackages[i].name, ours, peer, ratio, ratio <= 1.2 ? "" : " goal missed");
  }
  std::printf("goal: at most 1.2 times md5sum's time\n");
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  g_root = std::make_unique<cTempDeviceRoot>();
  sdlog_set_level(eLevelAlways);
  g_root->writeFile("/empty", "");
  benchmark::RegisterBenchmark("PeerMd5sumStartUp", BM_PeerMd5sumStartUp)
      ->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (size_t i = 0; i < std::size(kPackages); ++i) {
    layPackage(i, kPackages[i]);
    benchmark::RegisterBenchmark("OursPackageCheck", BM_OursPackageCheck)
        ->Arg(static_cast<int64_t>(i))->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PeerMd5sum", BM_PeerMd5sum)
        ->Arg(static_cast<int64_t>(i))->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  report();
  g_root.reset();
  return 0;
}
