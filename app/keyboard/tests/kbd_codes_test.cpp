/*
 * Tests the three pure lookups between key words, key codes and log names. Words are bit masks of
 * held keys; the tables list a word with the result expected for it, and a failure prints the word
 * in hex.
 */
#include "app/keyboard/kbd_codes.h"

#include <gtest/gtest.h>

namespace {

// The second field is a key code in one test and a remapped word in the other.
struct sWordCase {
  uint16_t word;
  int key;
};

// Bit 0x8000 is Function: 0x0001 alone gives 2, and with Function, as 0x8001, it gives 130. Two
// plain keys together, as in 0x1001, give 0.
TEST(KbdWordToKey, SingleKeysFunctionCombinationsAndEverythingElse)
{
  const sWordCase cases[] = {
      {0x0000, 0},   {0x0001, 2},   {0x0002, 12},  {0x0004, 8},   {0x0008, 7},   {0x0010, 1},
      {0x0020, 11},  {0x0040, 9},   {0x0080, 6},   {0x0100, 5},   {0x0800, 10},  {0x1000, 3},
      {0x8010, 129}, {0x8001, 130}, {0x9000, 131}, {0x8100, 133}, {0x8080, 134}, {0x8008, 135},
      {0x8004, 136}, {0x8040, 137}, {0x8800, 138}, {0x8020, 139}, {0x8002, 140}, {0x8910, 141},
      // Function alone, the volume keys and combinations of keys give no key code.
      {0x8000, 0},   {0x0200, 0},   {0x2000, 0},   {0x2200, 0},   {0xA000, 0},   {0x1001, 0},
      {0x0910, 0},   {0x8911, 0},   {0x8003, 0},   {0x4000, 0},   {0x0400, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kbd_word_to_key(c.word), c.key) << std::hex << c.word;
  }
}

// Both source bits together give both results combined: 0xA000 | 0x8200 = 0xA200.
TEST(KbdRemapWord, SourceSpeedKeysBecomeFunctionCombinations)
{
  const sWordCase cases[] = {
      {0x4000, 0xA000}, {0x0400, 0x8200}, {0x4400, 0xA200},
      // Only those exact words are remapped.
      {0x4001, 0x4001}, {0x8400, 0x8400}, {0x0001, 0x0001}, {0x0000, 0x0000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kbd_remap_word(c.word), c.key) << std::hex << c.word;
  }
}

// Codes without a name must give an empty string, not null.
TEST(KbdKeyName, NamesOfTheLogsAndEmptyForCodesWithoutOne)
{
  EXPECT_STREQ(kbd_key_name(0), "None");
  EXPECT_STREQ(kbd_key_name(2), "Play");
  EXPECT_STREQ(kbd_key_name(137), "SetBookmark");
  EXPECT_STREQ(kbd_key_name(142), "KbdHelp");
  EXPECT_STREQ(kbd_key_name(255), "Any");
  EXPECT_STREQ(kbd_key_name(4), "");
  EXPECT_STREQ(kbd_key_name(132), "");
  EXPECT_STREQ(kbd_key_name(-1), "");
}

}  // namespace
