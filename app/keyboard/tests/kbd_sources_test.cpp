// The board and the remote keyboard report words at the same time: each word must be
// processed whole, so that no press is lost or counted twice.
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace {

constexpr int kWordsPerSource = 4000;

// Each source cycles through words that press, hold more and release keys of its own.
const std::vector<uint16_t> kBoardWords{KBD_BIT_PLAY, KBD_BIT_PLAY | KBD_BIT_FORWARD, KBD_BIT_FORWARD};
const std::vector<uint16_t> kRemoteWords{KBD_BIT_STOP, KBD_BIT_BACKWARD, KBD_BIT_STOP | KBD_BIT_BACKWARD};
const std::map<uint16_t, int> kKeyOfWord{
    {KBD_BIT_PLAY, eScanPlay},          {KBD_BIT_PLAY | KBD_BIT_FORWARD, eScanNone},
    {KBD_BIT_FORWARD, eScanForward},    {KBD_BIT_STOP, eScanStop},
    {KBD_BIT_BACKWARD, eScanBackward},  {KBD_BIT_STOP | KBD_BIT_BACKWARD, eScanNone},
};

std::vector<int> allWords()
{
  std::vector<int> words(kBoardWords.begin(), kBoardWords.end());
  words.insert(words.end(), kRemoteWords.begin(), kRemoteWords.end());
  return words;
}

class KeySources : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override
  {
    kbd_init();
    g_kbd_help_state.store(GetParam());
  }
  void TearDown() override
  {
    g_kbd_help_state.store(0);
    g_kbd_help_key.store(0);
  }

  cJournal journal;
  cFakeKeyHooks hooks{journal};
  cFakeBoard board{journal};
};

TEST_P(KeySources, InterleavedBoardAndRemoteWordsKeepEveryPressWhole)
{
  cPublishedWords published(hooks, allWords());
  std::latch start(2);
  // The board reports through boardctl's user callback, the remote keyboard's thread directly.
  std::thread boardSource([&start] {
    start.arrive_and_wait();
    for (int index = 0; index < kWordsPerSource; ++index) {
      user_clb_handler(_OPERATION_KBD, kBoardWords[index % kBoardWords.size()]);
    }
  });
  std::thread remoteSource([&start] {
    start.arrive_and_wait();
    for (int index = 0; index < kWordsPerSource; ++index) {
      int_kbdOnNewScancode(kRemoteWords[index % kRemoteWords.size()]);
    }
  });
  boardSource.join();
  remoteSource.join();

  const std::vector<cPublishedWords::sEntry> entries = published.entries();
  ASSERT_EQ(entries.size(), 2u * kWordsPerSource);
  expect_presses_in_publication_order(entries, GetParam() == 2, kKeyOfWord);
}

// 0: the layer clicks and gives key codes; 2: keyboard help remembers each press.
INSTANTIATE_TEST_SUITE_P(HelpState, KeySources, ::testing::Values(0, 2));

}  // namespace
