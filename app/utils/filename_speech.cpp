/*
 * Builds the spoken form of a file name in two parts around its last dot. The stem goes through
 * appendStem, which copies runs of ordinary characters and puts words in place of signs and
 * digits; the extension is looked up as a whole. Both use one set of tables, built on first use
 * and only read afterwards.
 */
#include "app/utils/filename_speech.h"

#include "app/text/codepage.h"

#include <array>
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The texts are kept readable here in UTF-8 and turned into Windows-1251 once, on first use.
constexpr std::pair<char, std::string_view> kSignTexts[] = {
    {'!', "восклицательный знак"},
    {'#', "знак решётка"},
    {'$', "знак доллар"},
    {'%', "знак процент"},
    {'&', "знак амперсанд"},
    {'(', "открывающая скобка"},
    {')', "закрывающая скобка"},
    {'-', "знак минус"},
    {'.', "точка"},
    {'0', "ноль"},
    {'1', "один"},
    {'2', "два"},
    {'3', "три"},
    {'4', "четыре"},
    {'5', "пять"},
    {'6', "шесть"},
    {'7', "семь"},
    {'8', "восемь"},
    {'9', "девять"},
    {'@', "знак собака"},
    {'[', "открывающая квадратная скобка"},
    {']', "закрывающая квадратная скобка"},
    {'^', "знак крышка"},
    {'_', "подчёркивание"},
    {'`', "обратный дефис"},
    {'{', "открывающая фигурная скобка"},
    {'}', "закрывающая фигурная скобка"},
    {'~', "тильда"},
    {'\'', ""},
};

constexpr std::pair<std::string_view, std::string_view> kExtensionTexts[] = {
    {"TXT", "ти экс ти"},    {"WMA", "ви эм эй"},        {"AAC", "эй эй си"},
    {"FLAC", "флак"},        {"FB2", "эф би два"},       {"RTF", "эр ти эф"},
    {"HTM", "эйч ти эм"},    {"HTML", "эйч ти эм эль"},  {"DOC", "док"},
    {"XML", "икс эм эль"},   {"MP3", "эм пи три"},       {"OGG", "о джи джи"},
    {"MP4", "эм пи четыре"}, {"OPF", "о пи эф"},         {"SMIL", "смил"},
    {"NCX", "эн си экс"},    {"OPML", "оу пи эм эль"},   {"M3U", "эм три ю"},
    {"M3U8", "эм три ю восемь"}, {"TS", "ти эс"},
};

// The characters that end a run. One that is missing here is copied as it stands, even if
// kSignTexts has a text for it.
constexpr char kSplitSet[] = "!#$%&()-@^_`{}~'[].0123456789";
constexpr size_t kMaxRunLength = 510;

struct SpeechTables {
  // Indexed by the character's byte value; a byte without an entry holds an empty string and adds
  // nothing to the output.
  std::array<std::string, 256> signs;
  std::vector<std::pair<std::string, std::string>> extensions;
};

const SpeechTables& speechTables() {
  // A local static is initialised once, even when several threads make the first call together.
  static const SpeechTables tables = [] {
    SpeechTables built;
    for (const auto& [sign, text] : kSignTexts)
      built.signs[static_cast<unsigned char>(sign)] = utf8_to_cp1251_str(text);
    for (const auto& [extension, text] : kExtensionTexts)
      built.extensions.emplace_back(extension, utf8_to_cp1251_str(text));
    return built;
  }();
  return tables;
}

// Folds only A to Z, so the result does not depend on the locale and bytes above ASCII must match
// exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The result views either the static tables or, for an unknown extension, the argument itself, so
// it must not outlive the caller's name.
std::string_view extensionText(std::string_view extension) {
  for (const auto& [known, text] : speechTables().extensions)
    if (equalsIgnoringAsciiCase(extension, known)) return text;
  return extension;
}

// Alternates between a run and the sign that ends it: "a1b" gives " a", then " один", then " b".
void appendStem(std::string& out, std::string_view stem) {
  const SpeechTables& tables = speechTables();
  size_t position = 0;
  while (position < stem.size()) {
    const size_t sign = stem.find_first_of(kSplitSet, position);
    const size_t runEnd = sign == std::string_view::npos ? stem.size() : sign;
    if (runEnd > position) {
      out += ' ';
      // A run over 510 bytes is cut, not split: position moves past the whole run, so its
      // remainder is left out.
      out += stem.substr(position, std::min(runEnd - position, kMaxRunLength));
    }
    if (sign == std::string_view::npos) return;
    const std::string& text = tables.signs[static_cast<unsigned char>(stem[sign])];
    if (!text.empty()) {
      out += ' ';
      out += text;
    }
    position = sign + 1;
  }
}

}  // namespace

std::string filename_to_speech_str(const std::string& name) {
  std::string out;
  const std::string_view whole(name);
  // Only the last dot separates the extension; earlier ones are spoken by appendStem. "Song1.mp3"
  // gives " Song один точка", two blanks and "эм пи три".
  const size_t dot = whole.rfind('.');
  if (dot == std::string_view::npos) {
    appendStem(out, whole);
    return out;
  }
  appendStem(out, whole.substr(0, dot));
  out += ' ';
  out += speechTables().signs[static_cast<unsigned char>('.')];
  out += "  ";
  out += extensionText(whole.substr(dot + 1));
  return out;
}

std::string filename_to_speech(const char* name) {
  return filename_to_speech_str(name ? std::string(name) : std::string());
}
