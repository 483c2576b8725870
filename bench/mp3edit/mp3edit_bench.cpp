// The MP3 editing on a device recording (pink noise from the ffmpeg tool as the microphone
// records it: mono, 64 kbit/s, 48 kHz, the device header in front; 60 minutes by default):
// - the frame scan: a walk of every frame with CMPAFileInfo::GetFrame, and
//   getMP3RangePositionsEx asked for the recording's end (so that it too walks every frame),
//   each beside `ffprobe -count_frames` counting the frames of the same file;
// - the deletion of the middle two thirds (10:00 to 50:00 of an hour) with replaceMP3Range,
//   beside the ffmpeg tool copying the two kept parts into one file without re-encoding.
// Each time is the best of three runs; reports the times and the ratio ours / ffmpeg tool
// (goal: at most 2).
// Usage: mp3edit_bench [minutes, default 60]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/settings/cSettingsRuntime.h"
#include "platform/devroot/devroot.h"
#include "radio/mp3edit/mp3_edit.h"
#include "radio/mp3rec/device_recording_header.h"
#include "radio/mpainfo/CMPAFileInfo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds of the fastest of kRuns runs, so that a cold cache or a busy moment does not count;
// -1 when a run fails.
double bestOf(const std::function<bool()>& run)
{
  double best = -1;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    if (!run()) return -1;
    const double seconds = since(start);
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

bool runTool(const std::string& command) { return std::system(command.c_str()) == 0; }

// The recorder writes no Info frame, so LAME is told to leave its own out.
bool makeRecording(const fs::path& folder, int minutes, const fs::path& recording)
{
  const fs::path body = folder / "body.mp3";
  const std::string command = "ffmpeg -v error -y -f lavfi -i anoisesrc=d=" + std::to_string(minutes * 60) +
                              ":c=pink:r=48000:a=0.3 -c:a libmp3lame -b:a 64k -ar 48000 -ac 1 -write_xing 0 '" +
                              body.string() + "'";
  if (!runTool(command)) return false;
  std::ofstream out(recording, std::ios::binary);
  out.write(reinterpret_cast<const char*>(kDeviceRecordingHeader.data()), kDeviceRecordingHeader.size());
  out << std::ifstream(body, std::ios::binary).rdbuf();
  out.close();
  fs::remove(body);
  return static_cast<bool>(out);
}

// Frames of the file by the parser's walk; -1 when the parser fails.
long walkFrames(const std::string& path)
{
  try {
    CMPAFileInfo info(path.c_str());
    long frames = 0;
    for (CMPAFrameInfo* frame = info.GetFrame(CMPAFileInfo::eAtOffset, nullptr, false, 0); frame != nullptr;
         frame = info.GetFrame(CMPAFileInfo::eNext, frame, true))
      ++frames;
    return frames;
  } catch (const CMPAException&) {
    return -1;
  }
}

// Frames ffprobe decodes from the file; -1 when it fails.
long probeFrames(const std::string& path)
{
  const std::string command = "ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long frames = -1;
  if (std::fscanf(pipe, "%ld", &frames) != 1) frames = -1;
  return pclose(pipe) == 0 ? frames : -1;
}

// The concat demuxer's outpoint and inpoint cut the one file into the two kept parts, so a
// single run of `-f concat -c copy` copies them without re-encoding.
// When a cut falls inside a frame, ffmpeg reports one repeated timestamp at the join and mends it.
bool deleteWithFfmpeg(const fs::path& folder, const std::string& source, int begin, int end,
                      const std::string& output)
{
  const fs::path list = folder / "kept.txt";
  std::ofstream(list) << "file '" << source << "'\noutpoint " << begin << "\nfile '" << source << "'\ninpoint "
                      << end << "\n";
  return runTool("ffmpeg -v error -y -f concat -safe 0 -i '" + list.string() + "' -c copy '" + output + "'");
}

void printRow(const char* step, double ours, double tool, const std::string& note)
{
  std::printf("%-24s %9.3f %9.3f %7.2f  %s\n", step, ours, tool, ours / tool, note.c_str());
}

std::string minutesText(int seconds)
{
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

std::string kib(const std::string& path) { return std::to_string(fs::file_size(path) / 1024) + " KiB"; }

}  // namespace

int main(int argc, char** argv)
{
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
  if (minutes < 1) {
    std::fprintf(stderr, "usage: mp3edit_bench [minutes, default 60]\n");
    return 2;
  }
  const fs::path folder = fs::temp_directory_path() / "mp3edit_bench";
  fs::remove_all(folder);
  fs::create_directories(folder / "Internal Card" / "RUNTIME");
  devroot_set_root(folder.string());
  // The edit's progress thread then stays silent instead of speaking percentages.
  cSettingsRuntime::getInstance(true)->setValue("long_oper_method", "0");

  const std::string recording = (folder / "recording.mp3").string();
  if (!makeRecording(folder, minutes, recording)) {
    std::fprintf(stderr, "cannot make the recording\n");
    return 1;
  }
  const int length = minutes * 60;
  const int begin = length / 6;
  const int end = length * 5 / 6;
  std::printf("%d-minute recording, %s\n", minutes, kib(recording).c_str());
  std::printf("%-24s %9s %9s %7s\n", "step", "ours s", "tool s", "ratio");

  long walked = 0;
  long probed = 0;
  const double probe = bestOf([&] { return (probed = probeFrames(recording)) > 0; });
  const double walk = bestOf([&] { return (walked = walkFrames(recording)) > 0; });
  uint32_t startOffset = 0;
  uint32_t endOffset = 0;
  const double positions = bestOf([&] {
    return getMP3RangePositionsEx(recording.c_str(), float(length), float(length), startOffset, endOffset, nullptr);
  });
  if (probe < 0 || walk < 0 || positions < 0) {
    std::fprintf(stderr, "the frame scan failed\n");
    return 1;
  }
  printRow("frame walk", walk, probe,
           std::to_string(walked) + " frames, ffprobe " + std::to_string(probed));
  printRow("range positions", positions, probe, "audio ends at byte " + std::to_string(endOffset));

  const std::string ours = (folder / "ours.mp3").string();
  const std::string theirs = (folder / "ffmpeg.mp3").string();
  const double replace =
      bestOf([&] { return replaceMP3Range(recording.c_str(), nullptr, ours.c_str(), float(begin), float(end)); });
  const double copy = bestOf([&] { return deleteWithFfmpeg(folder, recording, begin, end, theirs); });
  if (replace < 0 || copy < 0) {
    std::fprintf(stderr, "the deletion failed\n");
    return 1;
  }
  printRow(("delete " + minutesText(begin) + "-" + minutesText(end)).c_str(), replace, copy,
           kib(ours) + ", ffmpeg " + kib(theirs));
  fs::remove_all(folder);
  return 0;
}
