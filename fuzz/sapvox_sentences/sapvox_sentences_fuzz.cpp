// Cuts arbitrary fragment lists into sentences and checks what the engine and the synthesiser
// rely on: every sentence has items; a speak item is its source text (a word's apostrophes as
// underscores) without blanks or NULs, or the stop added at the text's end; a non-speak item is
// its whole fragment; items stay within the caller's text; the cutting ends. Then Speak runs the
// same list through a recording site and gives one sentence boundary per sentence.
#include "fuzz/fuzz_support.h"
#include "platform/com/com_server.h"
#include "platform/com/sapi_client.h"
#include "sapvox/engine/SapvoxEngine.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

// The input, two bytes a character: 0xFFFF starts a new fragment whose action is the next
// character modulo 7 (a silence lasts the character modulo 20 milliseconds).
struct sFragments {
  std::deque<std::wstring> texts;
  std::deque<SPVTEXTFRAG> list;
  std::wstring source;  // the fragments' texts one after another, as the caller's text
};

void build(const uint8_t* data, size_t size, sFragments& fragments)
{
  std::vector<wchar_t> units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  SPVACTIONS action = SPVA_Speak;
  ULONG silence = 0;
  std::wstring text;
  const auto flush = [&] {
    fragments.texts.push_back(text);
    SPVTEXTFRAG fragment{};
    fragment.State.eAction = action;
    fragment.State.Volume = 100;
    fragment.State.SilenceMSecs = silence;
    fragment.pTextStart = fragments.texts.back().c_str();
    fragment.ulTextLen = static_cast<ULONG>(text.size());
    fragment.ulTextSrcOffset = static_cast<ULONG>(fragments.source.size());
    fragments.source += text;
    fragments.list.push_back(fragment);
    text.clear();
  };
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == 0xFFFF && i + 1 < units.size()) {
      flush();
      action = static_cast<SPVACTIONS>(units[i + 1] % 7);
      silence = units[i + 1] % 20;
      ++i;
    } else {
      text += units[i];
    }
  }
  flush();
  for (size_t i = 0; i + 1 < fragments.list.size(); ++i) fragments.list[i].pNext = &fragments.list[i + 1];
}

bool isBlank(wchar_t c)
{
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

void checkSentence(const std::vector<SentenceItem>& items, const std::wstring& source)
{
  fuzz_check(!items.empty());
  for (size_t i = 0; i < items.size(); ++i) {
    const SentenceItem& item = items[i];
    fuzz_check(uint64_t{item.sourceOffset} + item.sourceLength <= source.size());
    if (item.state->eAction != SPVA_Speak) {
      fuzz_check(item.text == source.substr(item.sourceOffset, item.sourceLength));
      continue;
    }
    fuzz_check(!item.text.empty() && item.text.size() == item.sourceLength);
    const std::wstring original = source.substr(item.sourceOffset, item.sourceLength);
    std::wstring underscored = original;
    for (wchar_t& c : underscored) {
      if (c == L'\'') c = L'_';
    }
    // A mark split off a word keeps its character; what remains of the word has its
    // apostrophes as underscores.
    const bool splitMark = item.sourceLength == 1 && item.text == original;
    if (!splitMark && item.text != underscored) {
      // Only the stop added after the caller's last character differs from its source.
      fuzz_check(item.text == L"." && i + 1 == items.size() && item.sourceLength == 1);
      continue;
    }
    for (wchar_t c : item.text) fuzz_check(c != 0 && !isBlank(c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  sFragments fragments;
  build(data, size, fragments);
  cComModule module;
  auto* engine = cComObject<SapvoxEngine>::create(module);
  engine->AddRef();
  engine->beginSentences(&fragments.list.front());
  size_t sentences = 0;
  // Each sentence takes at least one character or one fragment.
  const size_t bound = fragments.source.size() + fragments.list.size() + 1;
  while (engine->nextSentence()) {
    checkSentence(engine->items(), fragments.source);
    fuzz_check(++sentences <= bound);
  }
  cRecordingSite* site = cRecordingSite::create();
  site->keepAudio(false);
  fuzz_check(engine->Speak(0, SPDFID_WaveFormatEx, nullptr, &fragments.list.front(), site) == S_OK);
  size_t boundaries = 0;
  for (const sSiteEvent& event : site->events()) boundaries += event.id == SPEI_SENTENCE_BOUNDARY;
  fuzz_check(boundaries == sentences);
  site->Release();
  engine->Release();
  fuzz_check(module.canUnloadNow() == S_OK);
  return 0;
}
