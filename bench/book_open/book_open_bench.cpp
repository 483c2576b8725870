// Opening a Bookvane talking book of many fragments, as the talking-book mode does it on the
// main thread: cBookBook::loadBook by number on a medium met for the first time (the walk of
// the medium for its book files included) and on one already scanned, and loadBookForMedia of
// the medium's last book at its saved position. Books of 100, 1000 and 5000 fragments are
// written once into folders of a temporary card, each folder standing for a card of its own
// that holds that one book; each fragment is a real MP3 file.
#include "books/book/cBookBook.h"
#include "books/stacks/cStackBook.h"
#include "platform/clock/clock.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cMedia.h"
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cTempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr const char* kCardRoot = "/External Card";
constexpr int kSizes[] = {100, 1000, 5000};

// "B01000" for the book of 1000 fragments.
std::string paddedName(int fragments)
{
  std::string number = std::to_string(fragments);
  return "B" + std::string(5 - number.size(), '0') + number;
}

// The medium that holds the book of `fragments` fragments, and only it, as book 1.
cMedia card(int fragments)
{
  const std::string name = paddedName(fragments);
  return cMedia(eMediaTypeExtCard, eRecFolderNone, std::string(kCardRoot) + "/" + name,
                name + std::string(32 - name.size(), '0'));
}

// The device root with the three books, made once for the whole run; books2.db is the
// program's own, made on first use.
class cBookCard {
public:
  static cBookCard& instance()
  {
    static cBookCard card;
    return card;
  }

  // False when the books could not be made.
  bool ready() const { return m_ready; }
  const std::string& error() const { return m_error; }

private:
  cBookCard()
  {
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(20);
    try {
      for (const int fragments : kSizes) {
        cBookvaneMaker::Options options;
        options.name = "Tale";
        options.title = "Длинная книга";
        options.author = "Автор";
        options.fragments = fragments;
        options.fragmentMs = 200;
        cBookvaneMaker::write(m_root.hostPath(std::string(kCardRoot) + "/" + paddedName(fragments)), options);
      }
      m_ready = true;
    } catch (const std::exception& error) {
      m_error = error.what();
    }
  }

  cTempDeviceRoot m_root;
  bool m_ready = false;
  std::string m_error;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Checks what one open gave; false (with the state skipped) when the book did not open whole.
bool opened(benchmark::State& state, int result, cBookBook& reader, int fragments)
{
  if (result == 1 && reader.fragments().size() == static_cast<size_t>(fragments)) return true;
  state.SkipWithError(("the book of " + std::to_string(fragments) + " fragments did not open: result " +
                       std::to_string(result) + ", " + std::to_string(reader.fragments().size()) + " fragments")
                          .c_str());
  return false;
}

bool prepared(benchmark::State& state)
{
  if (cBookCard::instance().ready()) return true;
  state.SkipWithError(("the books could not be made: " + cBookCard::instance().error()).c_str());
  return false;
}

}  // namespace

// loadBook on a medium met for the first time: the walk of the card for its book files, the
// book file read and its fragment folder listed, every fragment found and sized.
static void BM_LoadBookFreshMedium(benchmark::State& state)
{
  if (!prepared(state)) return;
  const int fragments = static_cast<int>(state.range(0));
  for (auto _ : state) {
    cStackBook::instance().clear();
    auto reader = std::make_unique<cBookBook>();
    cMedia medium = card(fragments);
    const auto start = std::chrono::steady_clock::now();
    const int result = reader->loadBook(medium, 1, 0, 0, false);
    state.SetIterationTime(secondsSince(start));
    if (!opened(state, result, *reader, fragments)) break;
  }
  cStackBook::instance().clear();
  state.counters["fragments"] = fragments;
}
BENCHMARK(BM_LoadBookFreshMedium)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime();

// loadBook on a medium whose book list is known: the book file and its fragments only.
static void BM_LoadBookScannedMedium(benchmark::State& state)
{
  if (!prepared(state)) return;
  const int fragments = static_cast<int>(state.range(0));
  cMedia medium = card(fragments);
  if (medium.scanBooks(nullptr, false) < 1) {
    state.SkipWithError("the card's books were not found");
    return;
  }
  for (auto _ : state) {
    cStackBook::instance().clear();
    auto reader = std::make_unique<cBookBook>();
    const auto start = std::chrono::steady_clock::now();
    const int result = reader->loadBook(medium, 1, 0, 0, false);
    state.SetIterationTime(secondsSince(start));
    if (!opened(state, result, *reader, fragments)) break;
  }
  cStackBook::instance().clear();
  state.counters["fragments"] = fragments;
}
BENCHMARK(BM_LoadBookScannedMedium)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime();

// loadBookForMedia as a run of the mode starts: the card's last book found among its books by
// guid and opened at its saved fragment and offset.
static void BM_LoadBookForMediaLastBook(benchmark::State& state)
{
  if (!prepared(state)) return;
  const int fragments = static_cast<int>(state.range(0));
  std::string guid;
  std::string path;
  cMedia medium = card(fragments);
  if (medium.getBook(1, guid, path) < 1 ||
      !cDbStorageRtm::getInstance()->writeLastBookForCard(medium.getGuid(), "books", "last_played_book", guid,
                                                          static_cast<unsigned>(fragments / 2), 30000)) {
    state.SkipWithError("the last book could not be stored");
    return;
  }
  for (auto _ : state) {
    cStackBook::instance().clear();
    auto reader = std::make_unique<cBookBook>();
    cMedia fresh = card(fragments);
    const auto start = std::chrono::steady_clock::now();
    const int result = reader->loadBookForMedia(fresh);
    state.SetIterationTime(secondsSince(start));
    if (!opened(state, result, *reader, fragments)) break;
    if (reader->currentFragmentNumber() != fragments / 2) {
      state.SkipWithError("the saved fragment was not restored");
      break;
    }
  }
  cStackBook::instance().clear();
  state.counters["fragments"] = fragments;
}
BENCHMARK(BM_LoadBookForMediaLastBook)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // books2.db of the temporary root is closed before the root goes.
  cStackBook::instance().clear();
  cCompexDbWrapper::getInstance()->release();
  return 0;
}
