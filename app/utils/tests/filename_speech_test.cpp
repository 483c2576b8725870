/*
 * Checks how a file name becomes Russian text to be spoken: signs and digits turn into words, runs
 * of other characters stay as they are, and a known extension is spelled out. Most expectations
 * are UTF-8 and go through speech, which recodes the name to Windows-1251 and the result back. The
 * spaces in the expected strings are part of the contract.
 */
#include "app/utils/filename_speech.h"

#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The spoken text as UTF-8, so that expectations can be written readably; a result that is
// not Windows-1251 does not come back as the expected Russian.
std::string speech(const std::string& utf8Name)
{
  const std::string name = iconvRecode("UTF-8", "CP1251", utf8Name);
  return iconvRecode("CP1251", "UTF-8", filename_to_speech_str(name));
}

}  // namespace

TEST(FilenameToSpeech, NamesEverySignAndDigit)
{
  struct Case {
    char sign;
    const char* text;
  };
  const Case cases[] = {
      {'!', "восклицательный знак"}, {'#', "знак решётка"},
      {'$', "знак доллар"},          {'%', "знак процент"},
      {'&', "знак амперсанд"},       {'(', "открывающая скобка"},
      {')', "закрывающая скобка"},   {'-', "знак минус"},
      {'.', "точка"},                {'0', "ноль"},
      {'1', "один"},                 {'2', "два"},
      {'3', "три"},                  {'4', "четыре"},
      {'5', "пять"},                 {'6', "шесть"},
      {'7', "семь"},                 {'8', "восемь"},
      {'9', "девять"},               {'@', "знак собака"},
      {'[', "открывающая квадратная скобка"},
      {']', "закрывающая квадратная скобка"},
      {'^', "знак крышка"},          {'_', "подчёркивание"},
      {'`', "обратный дефис"},       {'{', "открывающая фигурная скобка"},
      {'}', "закрывающая фигурная скобка"},
      {'~', "тильда"},
  };
  for (const Case& c : cases) {
    // For '!' the name is "a!b.x": the run, the sign and the next run each bring their own leading
    // space, which gives " a восклицательный знак b точка  x".
    SCOPED_TRACE(std::string("sign ") + c.sign);
    // A dot in the middle of the stem is a sign; the last dot separates the extension.
    EXPECT_EQ(speech(std::string("a") + c.sign + "b.x"), std::string(" a ") + c.text + " b точка  x");
  }
}

TEST(FilenameToSpeech, SplitsNamesIntoRunsAndSpokenExtension)
{
  struct Case {
    const char* name;
    const char* spoken;
  };
  // A blank belongs to a run. In "Глава 1 (" the first run ends with its blank, so two spaces
  // precede "один"; the lone blank after the digit is a run too, so three spaces precede the
  // bracket. An apostrophe ends a run without a word, and extensions match in either case.
  const Case cases[] = {
      {"Book_01.MP3", " Book подчёркивание ноль один точка  эм пи три"},
      {"book.mp3", " book точка  эм пи три"},
      {"notes.xyz", " notes точка  xyz"},
      {"a.b.TXT", " a точка b точка  ти экс ти"},
      {"track12", " track один два"},
      {"README", " README"},
      {"draft.", " draft точка  "},
      {".Flac", " точка  флак"},
      {"rock'n'roll.ogg", " rock n roll точка  о джи джи"},
      {"'", ""},
      {"", ""},
      {"Глава 1 (начало).Fb2", " Глава  один   открывающая скобка начало закрывающая скобка точка  эф би два"},
      {"index.htm", " index точка  эйч ти эм"},
      {"index.HTML", " index точка  эйч ти эм эль"},
      {"feeds.opml", " feeds точка  оу пи эм эль"},
      {"live.M3u8", " live точка  эм три ю восемь"},
      {"live.m3u", " live точка  эм три ю"},
      {"seg.ts", " seg точка  ти эс"},
      {"book.smil.bak", " book точка smil точка  bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(speech(c.name), c.spoken);
  }
}

TEST(FilenameToSpeech, CutsOneRunTo510Characters)
{
  // The run stops at 510 characters and the other 90 are dropped, not spoken as a second run; the
  // digit after them is still named.
  const std::string longRun(600, 'x');
  EXPECT_EQ(filename_to_speech_str(longRun + "7"), " " + std::string(510, 'x') + " " +
                                                     iconvRecode("UTF-8", "CP1251", "семь"));
}

TEST(FilenameToSpeech, CharPointerFormMatchesStringForm)
{
  EXPECT_EQ(filename_to_speech("Book_01.MP3"), filename_to_speech_str("Book_01.MP3"));
  // A null pointer counts as an empty name.
  EXPECT_EQ(filename_to_speech(nullptr), "");
}
