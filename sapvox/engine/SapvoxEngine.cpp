/*
 * Cuts SAPI's text fragments into sentences and sends them to the output site as events, silence
 * and speech. Speak runs the loop: it answers the site's actions, lets nextSentence fill m_items,
 * announces them with sentenceBoundary and plays them with outputSentences. The cutting methods
 * share one reading position, made of m_fragment, m_position and m_end. Spoken items gather in
 * m_text and its three parallel arrays until speakAccumulated gives them to the voice. Items point
 * into the caller's fragments, so the list must stay alive while they are in use.
 */
#include "sapvox/engine/SapvoxEngine.h"

#include <algorithm>
#include <cwchar>

namespace {

// Silence goes to the site in pieces so that an abort is noticed within one of them.
constexpr ULONG kSilenceChunk = 1000;

bool isSpace(wchar_t c)
{
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool isOneOf(wchar_t c, const wchar_t* set)
{
  // wcschr also finds the terminating NUL of the set, so without the zero test a NUL would count
  // as a member.
  return c != 0 && wcschr(set, c) != nullptr;
}

bool isSentenceEnd(wchar_t c)
{
  return isOneOf(c, L".!?");
}

}  // namespace

SapvoxEngine::~SapvoxEngine()
{
  m_voice.reset();
  if (m_token) m_token->Release();
}

void* SapvoxEngine::findInterface(REFIID iid)
{
  // Both base interfaces bring their own IUnknown. COM compares objects by that pointer, so it has
  // to be the same one each time, here that of ISpTTSEngine.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISpTTSEngine)) return static_cast<ISpTTSEngine*>(this);
  if (IsEqualIID(iid, IID_ISpObjectWithToken)) return static_cast<ISpObjectWithToken*>(this);
  return nullptr;
}

HRESULT SapvoxEngine::SetObjectToken(ISpObjectToken* token)
{
  if (!token) return E_INVALIDARG;
  // A token is accepted once. It is kept even when reading "VoiceData" fails; the voice then stays
  // null.
  if (m_token) return SPERR_ALREADY_INITIALIZED;
  m_token = token;
  m_token->AddRef();
  LPWSTR voiceData = nullptr;
  const HRESULT result = m_token->GetStringValue(L"VoiceData", &voiceData);
  if (SUCCEEDED(result) && voiceData) {
    m_voice.reset();
    m_voice = std::make_unique<SapvoxVoice>(voiceData);
  }
  // CoTaskMemFree accepts null, so one call serves both outcomes.
  CoTaskMemFree(voiceData);
  return result;
}

HRESULT SapvoxEngine::GetObjectToken(ISpObjectToken** token)
{
  if (!token) return E_POINTER;
  *token = m_token;
  // Without a token the caller receives null and S_FALSE, and has nothing to release.
  if (!m_token) return S_FALSE;
  m_token->AddRef();
  return S_OK;
}

// The engine offers one format whatever the caller asks for. The structure comes from
// CoTaskMemAlloc and belongs to the caller, who frees it.
HRESULT SapvoxEngine::GetOutputFormat(const GUID*, const WAVEFORMATEX*, GUID* formatId, WAVEFORMATEX** waveFormat)
{
  if (!formatId || !waveFormat) return E_POINTER;
  *waveFormat = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  if (!*waveFormat) return E_OUTOFMEMORY;
  *formatId = SPDFID_WaveFormatEx;
  WAVEFORMATEX& format = **waveFormat;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kSapvoxSampleRate;
  // One channel of 16 bits makes blocks of 2 bytes, so a second is 22050 x 2 = 44100 bytes.
  format.nAvgBytesPerSec = kSapvoxSampleRate * 2;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
  return S_OK;
}

HRESULT SapvoxEngine::Speak(DWORD, REFGUID, const WAVEFORMATEX*, const SPVTEXTFRAG* fragments, ISpTTSEngineSite* site)
{
  if (!site || !fragments) return E_INVALIDARG;
  m_site = site;
  beginSentences(fragments);
  m_audioOffset = 0;
  HRESULT result = S_OK;
  for (;;) {
    // Actions are answered before each sentence, even on the turn that finds no text left, so a
    // rate or volume change gets through without any speech.
    const DWORD actions = site->GetActions();
    if (actions & SPVES_ABORT) break;
    if (actions & SPVES_SKIP) {
      // Skipping is acknowledged but nothing is skipped.
      SPVSKIPTYPE type = SPVST_SENTENCE;
      long items = 0;
      result = site->GetSkipInfo(&type, &items);
      if (SUCCEEDED(result)) result = site->CompleteSkip(0);
    }
    if (SUCCEEDED(result) && (actions & SPVES_RATE)) {
      long rate = 0;
      result = site->GetRate(&rate);
      if (SUCCEEDED(result) && m_voice) m_voice->setRateOffset(rate);
    }
    if (SUCCEEDED(result) && (actions & SPVES_VOLUME)) {
      USHORT volume = 100;
      result = site->GetVolume(&volume);
      if (SUCCEEDED(result) && m_voice) m_voice->setBaseVolume(volume);
    }
    if (FAILED(result) || !nextSentence()) break;
    // An abort that came while the sentence was being cut stops here, before its boundary event.
    if (site->GetActions() & SPVES_ABORT) break;
    result = sentenceBoundary();
    if (SUCCEEDED(result)) result = outputSentences();
    if (FAILED(result)) break;
  }
  // Nothing that points into the caller's fragments or to the site may remain after the return.
  m_items.clear();
  m_text.clear();
  m_starts.clear();
  m_sourceOffsets.clear();
  m_lengths.clear();
  m_fragment = nullptr;
  m_site = nullptr;
  // S_FALSE from a site call is a success and is reported as plain S_OK.
  return result == S_FALSE ? S_OK : result;
}

void SapvoxEngine::beginSentences(const SPVTEXTFRAG* fragments)
{
  m_items.clear();
  setFragment(fragments);
}

void SapvoxEngine::setFragment(const SPVTEXTFRAG* fragment)
{
  m_fragment = fragment;
  // A fragment is read within its length only; a missing text is an empty one.
  m_position = fragment ? fragment->pTextStart : nullptr;
  m_end = m_position ? m_position + fragment->ulTextLen : nullptr;
}

uint32_t SapvoxEngine::sourceOffsetOf(const wchar_t* at) const
{
  // Needs a current fragment and a position within its text: the third character of a fragment at
  // source offset 10 gives 12.
  return m_fragment->ulTextSrcOffset + static_cast<uint32_t>(at - m_fragment->pTextStart);
}

// Gathers items until splitSentences reports an end, so a sentence may run across several
// fragments, with silences and bookmarks inside it. If it ends within a fragment, the reading
// position stays there for the next call. No items means that the list is used up.
bool SapvoxEngine::nextSentence()
{
  m_items.clear();
  if (!m_fragment) return false;
  bool complete = false;
  while (!complete && m_fragment) {
    if (m_fragment->State.eAction != SPVA_Speak) {
      SentenceItem item;
      item.state = &m_fragment->State;
      if (m_position) item.text.assign(m_position, m_end);
      item.sourceOffset = m_fragment->ulTextSrcOffset;
      item.sourceLength = static_cast<uint32_t>(item.text.size());
      m_items.push_back(std::move(item));
      setFragment(m_fragment->pNext);
      continue;
    }
    complete = splitSentences();
    if (m_position == m_end) setFragment(m_fragment->pNext);
  }
  return !m_items.empty();
}

// Skips blanks, then reads up to the next blank, NUL or fragment end. In "раз два\0три" the call
// after "два" finds nothing before the NUL and jumps to the end, so "три" is not read.
bool SapvoxEngine::findNextToken(const wchar_t*& start, const wchar_t*& finish)
{
  while (m_position != m_end && isSpace(*m_position)) ++m_position;
  start = m_position;
  while (m_position != m_end && *m_position != 0 && !isSpace(*m_position)) ++m_position;
  finish = m_position;
  if (start != finish) return true;
  // The caller's text ended inside the fragment: nothing more is read of it.
  m_position = m_end;
  return false;
}

// Takes one token and appends its items; true when the sentence ends with it. Marks come off both
// ends while the token keeps at least one character, so "(слово," gives "(", "слово" and ",". A
// lone "." is therefore a token and ends no sentence inside the text.
bool SapvoxEngine::splitSentences()
{
  const wchar_t* start = nullptr;
  const wchar_t* finish = nullptr;
  if (!findNextToken(start, finish)) return false;
  const SPVSTATE* state = &m_fragment->State;
  const auto single = [&](const wchar_t* at) {
    SentenceItem item;
    item.state = state;
    item.text.assign(1, *at);
    item.sourceOffset = sourceOffsetOf(at);
    item.sourceLength = 1;
    return item;
  };
  while (finish - start > 1 && isOneOf(*start, L"(\"{'[")) {
    m_items.push_back(single(start));
    ++start;
  }
  // The token's own item takes its place now, ahead of what is split off its end.
  const size_t tokenIndex = m_items.size();
  m_items.emplace_back();
  bool complete = false;
  while (finish - start > 1) {
    const wchar_t last = finish[-1];
    if (isSentenceEnd(last)) {
      complete = true;
    } else if (!isOneOf(last, L",\";:)}']")) {
      break;
    }
    // Marks are taken from the end backwards and each goes directly behind the token, which
    // restores text order: for "слово.)" first ")" and then "." is inserted.
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(tokenIndex) + 1, single(finish - 1));
    --finish;
  }
  // The caller's text ends at a NUL, or with its last fragment.
  const bool textEnds = (m_position != m_end && *m_position == 0) || (m_position == m_end && !m_fragment->pNext);
  if (textEnds) {
    complete = true;
    if (!isSentenceEnd(m_position[-1])) {
      // The added stop has no place in the source, so it borrows that of the last character and
      // the sentence's length does not reach past the text.
      SentenceItem stop = single(m_position - 1);
      stop.text = L".";
      m_items.push_back(std::move(stop));
    }
  }
  // Bound only after the insertions, which may move the items in memory.
  SentenceItem& token = m_items[tokenIndex];
  token.state = state;
  token.text.assign(start, finish);
  // One character replaces another, so the length still matches the source.
  std::replace(token.text.begin(), token.text.end(), L'\'', L'_');
  token.sourceOffset = sourceOffsetOf(start);
  token.sourceLength = static_cast<uint32_t>(finish - start);
  return complete;
}

HRESULT SapvoxEngine::sentenceBoundary()
{
  const SentenceItem& first = m_items.front();
  const SentenceItem& last = m_items.back();
  SPEVENT event{};
  event.eEventId = SPEI_SENTENCE_BOUNDARY;
  event.elParamType = SPET_LPARAM_IS_UNDEFINED;
  event.ullAudioStreamOffset = m_audioOffset;
  // From the start of the first item to the end of the last: in "Раз два." the stop is at 7 with
  // length 1, which gives 8. m_items must not be empty, and Speak calls this only after
  // nextSentence returned true.
  event.wParam = last.sourceOffset + last.sourceLength - first.sourceOffset;
  event.lParam = static_cast<LPARAM>(first.sourceOffset);
  return m_site->AddEvents(&event, 1);
}

// Speaks the gathered text at the rate and volume of `state`. The buffers are emptied even without
// a voice, so the next group starts clean.
void SapvoxEngine::speakAccumulated(const SPVSTATE& state)
{
  if (m_voice) {
    m_voice->setRate(state.RateAdj);
    m_voice->setVolume(state.Volume);
    m_voice->speak(m_text.data(), m_text.size(), m_starts, m_sourceOffsets, m_lengths, m_site, m_audioOffset);
  }
  m_text.clear();
  m_starts.clear();
  m_sourceOffsets.clear();
  m_lengths.clear();
}

HRESULT SapvoxEngine::writeSilence(const SPVSTATE& state)
{
  static const uint8_t kZeros[kSilenceChunk] = {};
  // In 64 bits: SilenceMSecs x 22050 leaves 32 bits above 194 seconds.
  uint64_t bytes = uint64_t{state.SilenceMSecs} * kSapvoxSampleRate / 1000 * sizeof(int16_t);
  HRESULT result = S_OK;
  while (bytes > 0) {
    if (m_site->GetActions() & SPVES_ABORT) break;
    const auto chunk = static_cast<ULONG>(std::min<uint64_t>(bytes, kSilenceChunk));
    ULONG written = 0;
    result = m_site->Write(kZeros, chunk, &written);
    if (FAILED(result)) break;
    m_audioOffset += chunk;
    bytes -= chunk;
  }
  return result;
}

HRESULT SapvoxEngine::bookmark(const SentenceItem& item)
{
  // The event carries a pointer into this copy, which lives until AddEvents has returned.
  const std::wstring text = item.text;
  SPEVENT event{};
  event.eEventId = SPEI_TTS_BOOKMARK;
  event.elParamType = SPET_LPARAM_IS_STRING;
  event.ullAudioStreamOffset = m_audioOffset;
  // wcstol takes the leading number: "-3x" gives -3, and a text without one gives 0.
  event.wParam = static_cast<WPARAM>(wcstol(text.c_str(), nullptr, 10));
  event.lParam = reinterpret_cast<LPARAM>(text.c_str());
  return m_site->AddEvents(&event, 1);
}

HRESULT SapvoxEngine::outputSentences()
{
  HRESULT result = S_OK;
  bool afterSpeak = false;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_site->GetActions() & SPVES_ABORT) break;
    const SentenceItem& item = m_items[i];
    const SPVACTIONS action = item.state->eAction;
    // Words before a silence or bookmark are spoken first, so that it falls behind their audio.
    // They take the rate and volume of that item, not their own.
    if (action != SPVA_Speak && afterSpeak && !m_text.empty()) speakAccumulated(*item.state);
    switch (action) {
      case SPVA_Speak:
        if (!m_text.empty()) m_text += L' ';
        // The start is taken after the joining blank: "раз" and "два" start at 0 and 4.
        m_starts.push_back(static_cast<uint32_t>(m_text.size()));
        m_sourceOffsets.push_back(item.sourceOffset);
        m_lengths.push_back(static_cast<uint32_t>(item.text.size()));
        m_text += item.text;
        // No later item would trigger the call, so the last one does it itself.
        if (i + 1 == m_items.size()) speakAccumulated(*item.state);
        break;
      case SPVA_Silence:
        result = writeSilence(*item.state);
        break;
      case SPVA_Bookmark:
        result = bookmark(item);
        break;
      default:
        break;
    }
    afterSpeak = action == SPVA_Speak;
  }
  // What an abort left unspoken is dropped with the sentence.
  m_text.clear();
  m_starts.clear();
  m_sourceOffsets.clear();
  m_lengths.clear();
  return result;
}
