// The SAPI 5 engine object: SAPI hands it the voice token, asks its audio format and has it
// speak lists of text fragments to an output site. Text is cut into sentences and items here;
// the voice turns the spoken items into audio.
#pragma once

#include "platform/com/sapi.h"
#include "sapvox/voice/SapvoxVoice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// {98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}
inline constexpr CLSID CLSID_SapvoxEngine = {0x98FFDDD3, 0x9E26, 0x4FA7,
                                             {0xB8, 0xA6, 0x1E, 0x07, 0x31, 0x6A, 0xEA, 0xE0}};

// The audio the engine writes: SAPI's stream format 22 (22050 Hz, 16-bit, mono).
constexpr DWORD kSapvoxSampleRate = 22050;

// One item of a sentence: a word or a punctuation mark split off it, or a whole non-speak
// fragment (silence, bookmark, ...).
struct SentenceItem {
  const SPVSTATE* state = nullptr;
  std::wstring text;
  uint32_t sourceOffset = 0;
  uint32_t sourceLength = 0;
};

// Made only as cComObject<SapvoxEngine>, which supplies the IUnknown operations.
class SapvoxEngine : public ISpTTSEngine, public ISpObjectWithToken {
public:
  SapvoxEngine() = default;
  virtual ~SapvoxEngine();
  SapvoxEngine(const SapvoxEngine&) = delete;
  SapvoxEngine& operator=(const SapvoxEngine&) = delete;

  void* findInterface(REFIID iid);

  HRESULT STDMETHODCALLTYPE Speak(DWORD speakFlags, REFGUID formatId, const WAVEFORMATEX* waveFormat,
                                  const SPVTEXTFRAG* fragments, ISpTTSEngineSite* site) override;
  HRESULT STDMETHODCALLTYPE GetOutputFormat(const GUID* targetFormatId, const WAVEFORMATEX* targetWaveFormat,
                                            GUID* formatId, WAVEFORMATEX** waveFormat) override;
  HRESULT STDMETHODCALLTYPE SetObjectToken(ISpObjectToken* token) override;
  HRESULT STDMETHODCALLTYPE GetObjectToken(ISpObjectToken** token) override;

  // The voice made from the token; null before a token with "VoiceData" is set.
  SapvoxVoice* voice() const { return m_voice.get(); }

  // The next sentence's items of the fragment list that Speak (or beginSentences) started;
  // false when nothing is left. Public for the sentence-splitting fuzz target.
  void beginSentences(const SPVTEXTFRAG* fragments);
  bool nextSentence();
  const std::vector<SentenceItem>& items() const { return m_items; }

private:
  void setFragment(const SPVTEXTFRAG* fragment);
  bool splitSentences();
  bool findNextToken(const wchar_t*& start, const wchar_t*& finish);
  uint32_t sourceOffsetOf(const wchar_t* at) const;
  HRESULT sentenceBoundary();
  HRESULT outputSentences();
  HRESULT writeSilence(const SPVSTATE& state);
  HRESULT bookmark(const SentenceItem& item);
  void speakAccumulated(const SPVSTATE& state);

  ISpObjectToken* m_token = nullptr;
  std::unique_ptr<SapvoxVoice> m_voice;
  ISpTTSEngineSite* m_site = nullptr;
  const SPVTEXTFRAG* m_fragment = nullptr;
  const wchar_t* m_position = nullptr;
  const wchar_t* m_end = nullptr;
  uint64_t m_audioOffset = 0;
  std::vector<SentenceItem> m_items;
  // The spoken items gathered for one call of the voice.
  std::wstring m_text;
  std::vector<uint32_t> m_starts;
  std::vector<uint32_t> m_sourceOffsets;
  std::vector<uint32_t> m_lengths;
};
