// The DAISY reader on one generated DAISY 2.02 book of 20 000 clips shaped as production tools
// write them (20 audio files and a notes file, NCC links to pars, a note seq every ten clips, a
// heading every 50 clips on three levels, a page every 25, a group every 2500):
//   1. open to the first clip's sound: a new reader, loadBookForMedia and the first play until
//      its "file ..." transcript line, (a) with a current navigation file, (b) with none, so
//      that the conversion runs first;
//   2. a step by heading (stepByPassBy at the heading unit, then flushAnnouncements, as the run
//      loop does for the step key) until its announcement's transcript line; goal p99 < 20 ms;
//   3. bkmInsert and goBookmark(next) over a folder bookmark database holding 500 bookmarks.
// "Sounds" means the transcript line is there: the speech channel writes it when the item's
// first buffer goes to the wave device, the player when its stream starts. A watcher thread
// polls the transcript's size without pause and stamps every growth, so a line's time is the
// first stamp that covers its end. Speech runs on the null audio device; the program clock
// runs at --time-scale (default 1, real time: the synthesiser's pauses are in the measured
// path), and only the filling of the bookmark database runs faster.
#include "bench/latency_stats.h"

#include "app/settings/cSettingsRuntime.h"
#include "books/daisy/cBookDaisy.h"
#include "books/daisy/daisy_navigation.h"
#include "books/stacks/cStackMp3Doc.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/phrase/phrase_message_db.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/media/cMedia.h"
#include "testsupport/cDaisyBookMaker.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDisk = "/USB Disk";
constexpr const char* kBookFolder = "/USB Disk/Books/long";
constexpr int kClips = 20000;
constexpr int kHeadingEvery = 50;
constexpr int kBookmarks = 500;
// Clips are kept apart by more than the reader's one-second merge distance, so the first play
// is one clip of 250 ms and returns by itself.
constexpr int kClipMs = 250;
constexpr int kGapMs = 1125;
constexpr unsigned kFillTimeScale = 100;
constexpr auto kLineBound = std::chrono::seconds(20);

struct sOptions {
  unsigned timeScale = 1;
  int opens = 10;
  int conversions = 5;
  int steps = 400;
  int bookmarkReps = 100;
  int part = 0;  // 1..3 runs only that part
};

// Stamps every growth of the transcript while armed; spins, so that a stamp is late by no
// more than one stat call.
class cTranscriptWatch {
public:
  explicit cTranscriptWatch(std::string path) : m_path(std::move(path)), m_thread([this] { loop(); }) {}
  ~cTranscriptWatch()
  {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  cTranscriptWatch(const cTranscriptWatch&) = delete;
  cTranscriptWatch& operator=(const cTranscriptWatch&) = delete;

  // Forgets earlier stamps and starts stamping from the transcript's present size, which it
  // returns (the offset from which the lines of this measurement are read).
  uintmax_t arm()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stamps.clear();
    m_base = sizeOf(m_path);
    m_armed = true;
    m_wake.notify_all();
    return m_base;
  }

  // The host time at which the first line starting with `prefix` after `from` was complete;
  // waits for it up to a bound. Nothing when it never came. `line` receives the line.
  std::optional<BenchClock::time_point> lineTime(uintmax_t from, const std::string& prefix, std::string* line = nullptr)
  {
    const auto deadline = BenchClock::now() + kLineBound;
    for (;;) {
      if (const auto end = lineEnd(from, prefix, line)) {
        // The watcher may not have stamped the last growth yet.
        while (BenchClock::now() < deadline) {
          {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const auto& stamp : m_stamps) {
              if (stamp.size >= *end) return stamp.time;
            }
          }
          std::this_thread::yield();
        }
        return std::nullopt;
      }
      if (BenchClock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void disarm()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
  }

  // The transcript's lines after `from`.
  std::vector<std::string> linesAfter(uintmax_t from) const
  {
    std::ifstream file(m_path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(from));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

private:
  struct sStamp {
    uintmax_t size;
    BenchClock::time_point time;
  };

  static uintmax_t sizeOf(const std::string& path)
  {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
  }

  // The offset just past the first complete line after `from` that starts with `prefix`.
  std::optional<uintmax_t> lineEnd(uintmax_t from, const std::string& prefix, std::string* found) const
  {
    std::ifstream file(m_path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(from));
    uintmax_t offset = from;
    for (std::string line; std::getline(file, line);) {
      if (file.eof()) break;  // a line still being written
      offset += line.size() + 1;
      if (line.rfind(prefix, 0) == 0) {
        if (found) *found = line;
        return offset;
      }
    }
    return std::nullopt;
  }

  void loop()
  {
    uintmax_t last = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || m_armed; });
      if (m_stop) return;
      last = m_base;
      while (m_armed && !m_stop) {
        lock.unlock();
        const uintmax_t size = sizeOf(m_path);
        const auto now = BenchClock::now();
        lock.lock();
        if (size != last && m_armed) {
          m_stamps.push_back({size, now});
          last = size;
        }
      }
    }
  }

  const std::string m_path;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_armed = false;
  uintmax_t m_base = 0;
  std::vector<sStamp> m_stamps;
  std::thread m_thread;
};

double msBetween(BenchClock::time_point from, BenchClock::time_point to)
{
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void printRow(const char* name, const std::vector<double>& samples)
{
  if (samples.empty()) {
    std::printf("%-44s   no samples\n", name);
    return;
  }
  double sum = 0;
  for (const double value : samples) sum += value;
  std::printf("%-44s %5zu %9.2f %9.2f %9.2f %9.2f %9.2f\n", name, samples.size(), percentile(samples, 0.5),
              percentile(samples, 0.9), percentile(samples, 0.99), percentile(samples, 1.0),
              sum / static_cast<double>(samples.size()));
}

void printHeader(const char* title)
{
  std::printf("\n%s\n%-44s %5s %9s %9s %9s %9s %9s\n", title, "ms", "n", "p50", "p90", "p99", "max", "mean");
}

cMedia disk() { return cMedia(eMediaTypeUsb, eRecFolderNone, kDisk); }

class cBench {
public:
  explicit cBench(const sOptions& options) : m_options(options), m_watch(m_root.root() + "/transcript.txt") {}

  bool prepare()
  {
    const std::string built = build_paths::buildPath("VOCAMOR_IMAGE_DIR") + "/Internal Card/bin/msg2025.db";
    if (!fs::exists(built)) {
      std::fprintf(stderr, "bench_daisy_reader: %s is missing; build the msg2025_db target\n", built.c_str());
      return false;
    }
    fs::copy_file(built, m_root.hostPath(MSGDB_DEVICE_PATH), fs::copy_options::overwrite_existing);
    m_root.writeFile(std::string(kDisk) + "/~usb.id", "0123456789ABCDEF0123456789ABCDEF");

    cDaisyBookMaker::Options book;
    book.title = "Длинная книга";
    book.author = "Автор";
    book.clips = kClips;
    book.smilFiles = kClips / 50;
    book.audioFiles = 20;
    book.clipMs = kClipMs;
    book.gapMs = kGapMs;
    book.headings = cDaisyBookMaker::spreadHeadings(kClips, kHeadingEvery, {1, 2, 3, 2});
    book.pages = cDaisyBookMaker::spreadPages(kClips, 25);
    book.groups = cDaisyBookMaker::spreadGroups(kClips, 2500);
    // Shaped as production tools write books: NCC links to pars, a note seq every ten clips.
    book.linksToPars = true;
    book.noteEvery = 10;
    book.byteOrderMarks = true;
    const auto start = BenchClock::now();
    try {
      m_book = cDaisyBookMaker::write(m_root.hostPath(kBookFolder), book);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "bench_daisy_reader: the book could not be made: %s\n", error.what());
      return false;
    }
    std::printf("book: %d clips, %zu SMIL files, %zu audio files, written in %.0f ms\n", kClips,
                m_book.smilFiles.size(), m_book.audioFiles.size(), msSince(start));

    setenv("VOCAMOR_TRANSCRIPT", (m_root.root() + "/transcript.txt").c_str(), 1);
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(m_options.timeScale);
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
      std::fprintf(stderr, "bench_daisy_reader: BASS_Init failed\n");
      return false;
    }
    phrase_set_narrator_select(0);
    g_aloud_scheme = 0;
    return true;
  }

  void finish()
  {
    cStackMp3Doc::instance().clear();
    cCompexDbWrapper::getInstance()->release();
    cSoundChannelLockStatic::instance().shutdown();
    BASS_Free();
  }

  // 1: open to the first clip's sound; with `convert` the navigation files go first.
  void openToFirstSound(bool convert, int repetitions)
  {
    std::vector<double> load;
    std::vector<double> sound;
    std::vector<double> afterLoad;
    std::vector<double> prepare;
    std::vector<double> done;
    int failures = 0;
    for (int i = 0; i < repetitions; ++i) {
      if (convert) m_root.remove(std::string(kBookFolder) + "/~DAISY~");
      cStackMp3Doc::instance().clear();
      cBookDaisy reader;
      cMedia medium = disk();
      const uintmax_t from = m_watch.arm();
      const auto start = BenchClock::now();
      const int loaded = reader.loadBookForMedia(medium);
      const auto opened = BenchClock::now();
      if (loaded != 1 || reader.currentFragment() != 1) {
        ++failures;
        m_watch.disarm();
        continue;
      }
      reader.play();
      const auto heard = m_watch.lineTime(from, "file ");
      m_watch.disarm();
      const std::vector<std::string> lines = m_watch.linesAfter(from);
      const bool prepared = !lines.empty() && lines.front().rfind("MSGID_PREPARE", 0) == 0;
      if (!heard || prepared != convert) {
        ++failures;
        continue;
      }
      if (convert) {
        const auto prepareHeard = m_watch.lineTime(from, "MSGID_PREPARE");
        const auto doneHeard = m_watch.lineTime(from, "MSGID_DONE");
        if (!prepareHeard || !doneHeard) {
          ++failures;
          continue;
        }
        prepare.push_back(msBetween(start, *prepareHeard));
        done.push_back(msBetween(start, *doneHeard));
      }
      load.push_back(msBetween(start, opened));
      sound.push_back(msBetween(start, *heard));
      afterLoad.push_back(msBetween(opened, *heard));
    }
    printHeader(convert ? "1b. open to the first clip's sound, no navigation file (conversion first)"
                        : "1a. open to the first clip's sound, current navigation file");
    if (convert) {
      printRow("request to \"MSGID_PREPARE\" sounding", prepare);
      printRow("request to \"MSGID_DONE\" sounding", done);
    }
    printRow("loadBookForMedia", load);
    printRow("first play_daisy to its stream start", afterLoad);
    printRow("total: request to \"file ...\" line", sound);
    if (failures) std::printf("FAILED repetitions: %d\n", failures);
  }

  // 2: steps by heading, forward to the last heading and back again.
  void headingSteps(int repetitions, bool spelled)
  {
    cSettingsRuntime::getInstance(true)->setInt("spell_daisy_headings", spelled ? 1 : 0, false);
    cStackMp3Doc::instance().clear();
    cBookDaisy reader;
    cMedia medium = disk();
    if (reader.loadBookForMedia(medium) != 1) {
      std::printf("\n2. heading steps: the book did not open\n");
      return;
    }
    reader.setPassBy(eDaisyUnitHeadings);
    std::vector<double> toSound;
    std::vector<double> step;
    int failures = 0;
    int edges = 0;
    bool forward = true;
    for (int i = 0; i < repetitions; ++i) {
      const unsigned before = reader.currentFragment();
      const uintmax_t from = m_watch.arm();
      const auto start = BenchClock::now();
      reader.stepByPassBy(forward);
      const auto stepped = BenchClock::now();
      reader.flushAnnouncements();
      std::string line;
      const auto heard = m_watch.lineTime(from, "", &line);
      m_watch.disarm();
      if (!heard) {
        ++failures;
        fault("heading step: no announcement heard");
        continue;
      }
      // At either end the step says where it stands and does not move: turn round.
      if (reader.currentFragment() == before) {
        ++edges;
        forward = !forward;
        continue;
      }
      // Where a group starts with the heading, the record's label is the group's.
      const bool right = spelled ? line.rfind("text ", 0) == 0
                                 : line.rfind(forward ? "MSGID_NEXT_HEADING" : "MSGID_PREV_HEADING", 0) == 0;
      if (!right || (reader.currentFragment() - 1) % kHeadingEvery != 0) {
        ++failures;
        fault("heading step to fragment " + std::to_string(reader.currentFragment()) + " said: " + line);
        continue;
      }
      step.push_back(msBetween(start, stepped));
      toSound.push_back(msBetween(start, *heard));
    }
    cSettingsRuntime::getInstance(true)->setInt("spell_daisy_headings", 0, false);
    printHeader(spelled ? "2b. step by heading, label spelled (\"spell_daisy_headings\" 1)"
                        : "2a. step by heading, \"MSGID_NEXT_HEADING\"/\"MSGID_PREV_HEADING\"");
    printRow("stepByPassBy", step);
    printRow("key to first sound of the announcement", toSound);
    std::printf("goal p99 < 20 ms: %s; turns at the ends (not counted): %d\n",
                percentile(toSound, 0.99) < 20 ? "met" : "NOT met", edges);
    if (failures) std::printf("FAILED repetitions: %d\n", failures);
  }

  // 3: setting one more bookmark and finding the next among 500.
  void bookmarks(int repetitions)
  {
    cStackMp3Doc::instance().clear();
    cBookDaisy reader;
    cMedia medium = disk();
    if (reader.loadBookForMedia(medium) != 1) {
      std::printf("\n3. bookmarks: the book did not open\n");
      return;
    }
    constexpr unsigned kSpacing = kClips / kBookmarks;
    // The filling is no measurement: its speech may run quickly.
    clock_set_time_scale(kFillTimeScale);
    // The first inserts, into an almost empty database, are the baseline of the measured ones.
    constexpr unsigned kBaseline = 20;
    std::vector<double> emptyInsertSound;
    const auto fillStart = BenchClock::now();
    for (unsigned i = 0; i < kBookmarks; ++i) {
      const unsigned fragment = 1 + i * kSpacing;
      const bool located = reader.setLocation(nullptr, nullptr, &fragment, 0, false);
      const uintmax_t from = m_watch.arm();
      const auto start = BenchClock::now();
      const int set = located ? reader.bkmInsert() : 0;
      const auto heard = i < kBaseline ? m_watch.lineTime(from, "MSGID_BOOKMARK_SET") : std::nullopt;
      m_watch.disarm();
      if (set != 1) {
        std::printf("\n3. bookmarks: bookmark %u could not be set\n", i + 1);
        clock_set_time_scale(m_options.timeScale);
        return;
      }
      if (heard) emptyInsertSound.push_back(msBetween(start, *heard));
    }
    const double fillMs = msSince(fillStart);
    clock_set_time_scale(m_options.timeScale);

    std::vector<double> insertCall;
    std::vector<double> insertSound;
    std::vector<double> seekCall;
    std::vector<double> seekSound;
    int failures = 0;
    int notFound = 0;
    for (int i = 0; i < repetitions; ++i) {
      // Between two bookmarks, so that none is set twice at one place.
      const unsigned fragment = 1 + (static_cast<unsigned>(i) * 7 % kBookmarks) * kSpacing + kSpacing / 2;
      if (!reader.setLocation(nullptr, nullptr, &fragment, 0, false)) {
        ++failures;
        continue;
      }
      uintmax_t from = m_watch.arm();
      auto start = BenchClock::now();
      const int set = reader.bkmInsert();
      const auto inserted = BenchClock::now();
      auto heard = m_watch.lineTime(from, "MSGID_BOOKMARK_SET");
      m_watch.disarm();
      // Back to 500 for the next one.
      if (set != 1 || reader.deleteLastBookmark() != 1 || !heard) {
        ++failures;
        continue;
      }
      insertCall.push_back(msBetween(start, inserted));
      insertSound.push_back(msBetween(start, *heard));

      from = m_watch.arm();
      start = BenchClock::now();
      const int found = reader.goBookmark(1, 0, true);
      const auto sought = BenchClock::now();
      reader.flushAnnouncements();
      std::string line;
      heard = m_watch.lineTime(from, "", &line);
      m_watch.disarm();
      if (!heard) {
        ++failures;
        continue;
      }
      if (found != 1) {
        ++notFound;
        continue;
      }
      if (line.rfind("MSGID_BOOKMARK", 0) != 0 || reader.currentFragment() % kSpacing != 1) {
        ++failures;
        continue;
      }
      seekCall.push_back(msBetween(start, sought));
      seekSound.push_back(msBetween(start, *heard));
    }
    std::vector<int64_t> ids;
    reader.bkmGetIdList(ids);
    printHeader("3. bookmarks: a folder database holding 500");
    std::printf("filling 500 with bkmInsert (speech at time scale %u): %.0f ms; held at the end: %zu\n",
                kFillTimeScale, fillMs, ids.size());
    printRow("bkmInsert to sounding, 0..19 held (scale 100)", emptyInsertSound);
    printRow("bkmInsert, whole call (speech included)", insertCall);
    printRow("bkmInsert to \"MSGID_BOOKMARK_SET\" sounding", insertSound);
    printRow("goBookmark(next)", seekCall);
    printRow("goBookmark(next) + flush to first sound", seekSound);
    if (notFound) std::printf("goBookmark(next) at the last bookmark (not counted): %d\n", notFound);
    if (failures) std::printf("FAILED repetitions: %d\n", failures);
  }

private:
  // The first faults are shown, so that a failed repetition can be told from a slow one.
  void fault(const std::string& what)
  {
    if (++m_faults <= 5) std::fprintf(stderr, "bench_daisy_reader: %s\n", what.c_str());
  }

  int m_faults = 0;
  sOptions m_options;
  cTempDeviceRoot m_root;
  cTranscriptWatch m_watch;
  cDaisyBookMaker::Book m_book;
};

bool parse(int argc, char** argv, sOptions& options)
{
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (value < 1) return false;
    if (std::strcmp(argv[i], "--time-scale") == 0) options.timeScale = static_cast<unsigned>(value);
    else if (std::strcmp(argv[i], "--opens") == 0) options.opens = value;
    else if (std::strcmp(argv[i], "--conversions") == 0) options.conversions = value;
    else if (std::strcmp(argv[i], "--steps") == 0) options.steps = value;
    else if (std::strcmp(argv[i], "--bookmark-reps") == 0) options.bookmarkReps = value;
    else if (std::strcmp(argv[i], "--part") == 0 && value <= 3) options.part = value;
    else return false;
  }
  return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv)
{
  sOptions options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--part 1|2|3] [--time-scale N] [--opens N] [--conversions N] [--steps N] "
                 "[--bookmark-reps N]\n",
                 argv[0]);
    return 2;
  }
  int status = 0;
  {
    cBench bench(options);
    if (bench.prepare()) {
      std::printf("program clock time scale %u; %u hardware threads\n", options.timeScale,
                  std::thread::hardware_concurrency());
      // Every part needs the navigation file that the conversions leave.
      bench.openToFirstSound(true, options.part == 0 || options.part == 1 ? options.conversions : 1);
      if (options.part == 0 || options.part == 1) bench.openToFirstSound(false, options.opens);
      if (options.part == 0 || options.part == 2) {
        bench.headingSteps(options.steps, false);
        bench.headingSteps(std::max(1, options.steps / 4), true);
      }
      if (options.part == 0 || options.part == 3) bench.bookmarks(options.bookmarkReps);
    } else {
      status = 1;
    }
    bench.finish();
  }
  return status;
}
