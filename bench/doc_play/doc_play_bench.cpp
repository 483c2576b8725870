// Play in the text-document mode on a document converted before: from the start of the mode's
// work on the medium (a new reader, loadBookForMedia, play) until the first sentence starts to
// sound, at the beginning of the document and at its middle (a resumed reading). The document
// is a UTF-8 Russian text of about 1 MB on a USB disk of a temporary device root, converted
// once before the measurements. "Sounds" means its transcript line is there: the speech channel
// writes it when the item's first buffer goes to the wave device. A watcher thread polls the
// transcript without pause, stamps the first sentence's line and then presses Stop through the
// keyboard layer, as the device's key would, so that play returns. Speech runs on the null
// audio device.
#include "bench/latency_stats.h"

#include "app/keyboard/kbd.h"
#include "books/docdb/cBookDocDb.h"
#include "books/stacks/cStackMp3Doc.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/docread/docread_hooks.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/phrase/phrase_message_db.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/media/cMedia.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDisk = "/USB Disk";
constexpr const char* kDocument = "Книги/Роман.txt";
constexpr int kParagraphs = 2000;
constexpr int kSentences = 5;
// The Stop key's bit in the scan-code word.
constexpr uint16_t kStopBit = 0x1000;
constexpr auto kLineBound = std::chrono::seconds(20);

std::string sentence(int paragraph, int number)
{
  return "Глава " + std::to_string(paragraph) + ", предложение " + std::to_string(number) +
         ": корабль шёл вдоль берега, и капитан смотрел на далёкие огни.";
}

std::string novel()
{
  std::string text = "Длинный роман о море.\r\n\r\n";
  for (int p = 1; p <= kParagraphs; ++p) {
    for (int s = 1; s <= kSentences; ++s) text += sentence(p, s) + " ";
    text += "\r\n\r\n";
  }
  return text;
}

cMedia disk() { return cMedia(eMediaTypeUsb, eRecFolderNone, kDisk); }

// Stamps the first line of synthesised text that the transcript gets after arming, then
// presses and releases Stop.
class cFirstSentenceWatch {
public:
  explicit cFirstSentenceWatch(std::string path) : m_path(std::move(path)), m_thread([this] { loop(); }) {}
  ~cFirstSentenceWatch()
  {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  cFirstSentenceWatch(const cFirstSentenceWatch&) = delete;
  cFirstSentenceWatch& operator=(const cFirstSentenceWatch&) = delete;

  void arm()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_base = sizeOf();
    m_heard.reset();
    m_line.clear();
    m_before.clear();
    m_armed = true;
    m_wake.notify_all();
  }

  // The time the first sentence was complete in the transcript, waiting for it with a bound;
  // `line` gets it and `before` the lines that came first.
  std::optional<BenchClock::time_point> heard(std::string& line, std::string& before)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait_for(lock, kLineBound, [this] { return m_heard.has_value(); });
    m_armed = false;
    line = m_line;
    before = m_before;
    return m_heard;
  }

private:
  uintmax_t sizeOf() const
  {
    std::error_code error;
    const uintmax_t size = fs::file_size(m_path, error);
    return error ? 0 : size;
  }

  // The first complete "text " line after the base, with what came before it.
  bool findSentence(std::string& line, std::string& before) const
  {
    std::ifstream file(m_path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(m_base));
    for (std::string next; std::getline(file, next);) {
      if (file.eof()) return false;  // still being written
      if (next.rfind("text ", 0) == 0) {
        line = next;
        return true;
      }
      before += next + "\n";
    }
    return false;
  }

  void loop()
  {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || (m_armed && !m_heard); });
      if (m_stop) return;
      uintmax_t last = m_base;
      while (m_armed && !m_heard && !m_stop) {
        lock.unlock();
        const uintmax_t size = sizeOf();
        std::string line;
        std::string before;
        const bool found = size != last && findSentence(line, before);
        const auto now = BenchClock::now();
        lock.lock();
        last = size;
        if (!found) continue;
        m_heard = now;
        m_line = line;
        m_before = before;
        m_wake.notify_all();
        lock.unlock();
        int_kbdOnNewScancode(kStopBit);
        int_kbdOnNewScancode(0);
        lock.lock();
      }
    }
  }

  const std::string m_path;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_armed = false;
  uintmax_t m_base = 0;
  std::optional<BenchClock::time_point> m_heard;
  std::string m_line;
  std::string m_before;
  std::thread m_thread;
};

// The device root with the converted document, made once for the whole run.
class cDocCard {
public:
  static cDocCard& instance()
  {
    static cDocCard card;
    return card;
  }
  // Whether instance() was ever asked for (a filter may have left every benchmark out).
  static bool made() { return s_made; }

  bool ready() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }
  cFirstSentenceWatch& watch() { return *m_watch; }
  // The character offset of the document's middle paragraph.
  int middleOffset() const { return m_middle; }

  void release()
  {
    m_watch.reset();
    docread_hooks().install({});
    cStackMp3Doc::instance().clear();
    cCompexDbWrapper::getInstance()->release();
    cSoundChannelLockStatic::instance().shutdown();
    BASS_Free();
  }

private:
  cDocCard()
  {
    s_made = true;
    const std::string built = build_paths::buildPath("VOCAMOR_IMAGE_DIR") + "/Internal Card/bin/msg2025.db";
    if (!fs::exists(built)) {
      m_error = built + " is missing; build the msg2025_db target";
      return;
    }
    fs::copy_file(built, m_root.hostPath(MSGDB_DEVICE_PATH), fs::copy_options::overwrite_existing);
    m_root.writeFile(std::string(kDisk) + "/~usb.id", "0123456789ABCDEF0123456789ABCDEF");
    const std::string text = novel();
    m_root.writeFile(std::string(kDisk) + "/" + kDocument, text);

    const std::string transcript = m_root.root() + "/transcript.txt";
    setenv("VOCAMOR_TRANSCRIPT", transcript.c_str(), 1);
    setenv("VOCAMOR_AUDIO", "null", 1);
    const char* scale = std::getenv("VOCAMOR_BENCH_TIME_SCALE");
    clock_set_time_scale(scale ? static_cast<unsigned>(std::atoi(scale)) : 1);
    kbd_init();
    // The firmware build that start-up reads from the board; its stamp keeps a conversion current.
    docread_hooks().install({[] { return 2100u; }});
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
      m_error = "BASS_Init failed";
      return;
    }
    phrase_set_narrator_select(0);
    g_aloud_scheme = 0;
    m_watch = std::make_unique<cFirstSentenceWatch>(transcript);

    // The conversion, once.
    cStackMp3Doc::instance().clear();
    cBookDocDb reader;
    cMedia medium = disk();
    if (reader.loadBookForMedia(medium) != 1) {
      m_error = "the document was not found";
      return;
    }
    const auto start = BenchClock::now();
    if (reader.prepareDocument(false) != 1) {
      m_error = "the document was not converted";
      return;
    }
    std::printf("document: %zu bytes, %d sentences, converted in %.0f ms\n", text.size(), kParagraphs * kSentences + 1,
                msSince(start));
    // UTF-16 units up to the middle paragraph: the title's line and whole paragraphs before.
    const std::u16string title = u"Длинный роман о море.\r\n\r\n";
    m_middle = static_cast<int>(title.size());
    for (int p = 1; p < kParagraphs / 2; ++p) {
      std::string bytes;
      for (int s = 1; s <= kSentences; ++s) bytes += sentence(p, s) + " ";
      bytes += "\r\n\r\n";
      m_middle += static_cast<int>(utf16Length(bytes));
    }
  }

  // UTF-16 units of a UTF-8 text (all of it in the basic plane).
  static size_t utf16Length(const std::string& utf8)
  {
    size_t units = 0;
    for (const unsigned char c : utf8) {
      if ((c & 0xC0) != 0x80) ++units;
    }
    return units;
  }

  static inline bool s_made = false;
  cTempDeviceRoot m_root;
  std::unique_ptr<cFirstSentenceWatch> m_watch;
  std::string m_error;
  int m_middle = 0;
};

// Stores the document's position as Stop in the mode does, for the next Play to resume there.
bool storePosition(int offset)
{
  cStackMp3Doc::instance().clear();
  cBookDocDb reader;
  cMedia medium = disk();
  if (reader.loadBookForMedia(medium) != 1) return false;
  reader.goToOffset(offset, false);
  reader.saveBookAndVolumePosition(nullptr);
  return true;
}

}  // namespace

// Arg 0: from the beginning; arg 1: resumed at the middle paragraph.
static void BM_PlayToFirstSentence(benchmark::State& state)
{
  cDocCard& card = cDocCard::instance();
  if (!card.ready()) {
    state.SkipWithError(card.error().c_str());
    return;
  }
  const bool middle = state.range(0) == 1;
  // The middle is counted in the source's characters; the converted text may count line ends
  // otherwise, so there any sentence of the novel will do, as long as every Play hears the same.
  const std::string expected = middle ? std::string("text Глава ") : std::string("text Длинный роман о море.");
  std::string first;
  if (!storePosition(middle ? card.middleOffset() : 0)) {
    state.SkipWithError("the position could not be stored");
    return;
  }
  double openMs = 0;
  for (auto _ : state) {
    cStackMp3Doc::instance().clear();
    cBookDocDb reader;
    cMedia medium = disk();
    card.watch().arm();
    const auto start = BenchClock::now();
    const int loaded = reader.loadBookForMedia(medium);
    const auto opened = BenchClock::now();
    if (loaded != 1) {
      state.SkipWithError("the document did not open");
      break;
    }
    reader.play();
    std::string line;
    std::string before;
    const auto heard = card.watch().heard(line, before);
    if (!heard) {
      state.SkipWithError("no sentence was heard");
      break;
    }
    if (first.empty()) first = line;
    if (line.rfind(expected, 0) != 0 || line != first || before.find("MSGID_ENC_WAIT") != std::string::npos) {
      state.SkipWithError(("not the expected first sentence, or converted again: " + before + line).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*heard - start).count());
    openMs += std::chrono::duration<double, std::milli>(opened - start).count();
    // The next Play resumes where this one was, not where Stop left it.
    if (!storePosition(middle ? card.middleOffset() : 0)) {
      state.SkipWithError("the position could not be stored again");
      break;
    }
  }
  state.counters["loadBookForMedia_ms"] =
      benchmark::Counter(openMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayToFirstSentence)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Threads and books2.db of the temporary root end before the root goes.
  if (cDocCard::made()) cDocCard::instance().release();
  return 0;
}
