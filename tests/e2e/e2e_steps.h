// Steps that many end-to-end tests share: the context keys, a key followed by the items it
// should bring, a walk of such steps, and the first line of a simulator query's answer.
#pragma once

#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e_steps {

// A generous bound for what the program should do soon, on a busy machine too.
constexpr auto kLong = std::chrono::seconds(60);

// ContextMenu is Function with JumpRepeat, ContextHelp Function with JumpCancel.
constexpr const char kContextMenu[] = "function+jumprepeat";
constexpr const char kContextHelp[] = "function+jumpcancel";
// Where the recorder and the internet radio file their recordings.
inline const std::string kRecords = "/Internal Card/RUNTIME/RECORDS/";
// The offline books' medium (storage/media/cMedia.h).
constexpr int kOfflineBooksType = 5;
inline const std::string kOfflineBooksId = "26824C1AFD714197875722A8DEA00001";

using tSpoken = std::vector<std::string>;
using tSteps = std::vector<std::pair<const char*, tSpoken>>;

// Taps `key` and waits for `items` to be said, in order.
inline void step(cVocamorProcess& vocamor, const char* key, const tSpoken& items)
{
  ASSERT_TRUE(vocamor.tap(key)) << key;
  ASSERT_TRUE(vocamor.speaks(items)) << "after " << key;
}

inline void walk(cVocamorProcess& vocamor, const tSteps& steps)
{
  for (const auto& [key, items] : steps) ASSERT_NO_FATAL_FAILURE(step(vocamor, key, items));
}

// Waits until the board's clock, which runs at the program's pace, is `ms` past `since`.
inline void waitProgramTime(cVocamorProcess& vocamor, std::time_t since, unsigned ms)
{
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  for (;;) {
    const std::optional<std::time_t> now = vocamor.boardSeconds();
    ASSERT_TRUE(now.has_value());
    if ((*now - since) * 1000 >= static_cast<std::time_t>(ms)) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the board's clock stood still";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Whether the recorder's temporary file grows past its first frames within a generous bound:
// some sound is recorded (the input is silent) before a key ends a voice label.
inline bool recordingRuns(cVocamorProcess& vocamor)
{
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  while (vocamor.root.readFile("/Internal Card/RUNTIME/rec.tmp").size() <= 2000) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Waits until the recording reports at least `samples` encoded (the log at message level).
inline bool encodedAtLeast(const cVocamorProcess& vocamor, uint64_t samples)
{
  static const std::regex kEncoded("total encoded ([0-9]+)");
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string log = vocamor.logText();
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kEncoded); it != std::sregex_iterator(); ++it)
      if (std::stoull((*it)[1].str()) >= samples) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// How often `text` stands in `log`.
inline size_t occurrences(const std::string& log, const std::string& text)
{
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// Waits until the program's log holds `text` at least `times` times; the log reaches its file
// every ten seconds of program time.
inline bool logged(const cVocamorProcess& vocamor, const std::string& text, size_t times = 1)
{
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  while (occurrences(vocamor.logText(), text) < times) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Waits until the board reports the armed alarm as `shown` ("01:00", "none").
inline bool boardArmed(cVocamorProcess& vocamor, const std::string& shown)
{
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  while (vocamor.control.command("clock alarm") != "OK " + shown) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// From standby to the first item of the service submenu.
inline void openService(cVocamorProcess& vocamor)
{
  walk(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                 {"down", {"MSGID_SET_TIME"}},
                 {"down", {"MSGID_SERVICE"}},
                 {"right", {"MSGID_SERVICE", "MSGID_MEMORY_USAGE"}}});
}

// Confirms the question a service item asks; the menu closes after the work.
inline void confirmServiceItem(cVocamorProcess& vocamor, const char* item)
{
  walk(vocamor, {{"play", {"MSGID_WILLBE", item}}});
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(vocamor.tap("play"));
}

// How many lines of the program's log match `pattern` with a first group of at least `least`.
inline size_t loggedAtLeast(const cVocamorProcess& vocamor, const std::regex& pattern, uint64_t least)
{
  const std::string log = vocamor.logText();
  size_t count = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), pattern); it != std::sregex_iterator(); ++it)
    count += std::stoull((*it)[1].str()) >= least ? 1 : 0;
  return count;
}

// Waits until `count()` exceeds `above`; false when the bound passed first.
template <typename tCount>
bool countExceeds(tCount count, size_t above)
{
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  while (count() <= above) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Recording number `nth` (from 1) of this run, the log at message level: FuncPlay pressed and
// let go in standby, the recording runs until it has encoded `samples` by itself, and Stop ends
// it; true once the program said the recording is filed.
inline ::testing::AssertionResult recordNth(cVocamorProcess& vocamor, unsigned nth, uint64_t samples)
{
  static const std::regex kEnded("Samples encoded \\(ok\\): ([0-9]+)");
  static const std::regex kEncoded("total encoded ([0-9]+)");
  // The log reaches its file late; once the recordings before have logged their end, all their
  // lines are in the file, and any line that reports enough from then on is this recording's.
  if (nth > 1 && !countExceeds([&] { return loggedAtLeast(vocamor, kEnded, 0); }, nth - 2))
    return ::testing::AssertionFailure() << "the recording before did not log its end";
  const size_t before = loggedAtLeast(vocamor, kEncoded, samples);
  if (!vocamor.tap("function+play")) return ::testing::AssertionFailure() << "FuncPlay not sent";
  if (vocamor.spoken("MSGID_RECORD_START").empty()) return ::testing::AssertionFailure() << "no start";
  if (!countExceeds([&] { return loggedAtLeast(vocamor, kEncoded, samples); }, before))
    return ::testing::AssertionFailure() << "nothing encoded";
  // Stop stays held until the recording is filed: the loop sees it however busy it is.
  if (vocamor.control.command("press stop") != "OK") return ::testing::AssertionFailure() << "Stop not sent";
  const bool filed = !vocamor.spoken("MSGID_REC_FINISHED").empty();
  vocamor.control.command("release");
  return filed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not filed";
}

inline std::string firstLine(const std::optional<std::string>& output)
{
  if (!output) return "<query failed>";
  return output->substr(0, output->find('\n'));
}

}  // namespace e2e_steps
