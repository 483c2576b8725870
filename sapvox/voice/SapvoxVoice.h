// The engine's one synthesiser instance: started from the voice's .ini file, it turns the
// engine's accumulated text into audio blocks on the output site and the synthesiser's word
// positions into word-boundary events.
#pragma once

#include "platform/babile/babile.h"
#include "platform/com/sapi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Speed (per cent) by the rate adjustment -10..10.
inline constexpr int kSapvoxRateTable[21] = {33,  37,  42,  46,  52,  58,  64,  72,  80,  90, 100,
                                             112, 125, 139, 155, 173, 193, 216, 241, 269, 300};

// Samples per block asked of the synthesiser and written to the output site.
constexpr int kSapvoxBlockSamples = 5000;

class SapvoxVoice {
public:
  // Reads the .ini at the device path `iniPath` and starts the synthesiser; every failure is
  // logged and leaves a voice without an instance, which speaks nothing.
  explicit SapvoxVoice(const wchar_t* iniPath);
  ~SapvoxVoice();
  SapvoxVoice(const SapvoxVoice&) = delete;
  SapvoxVoice& operator=(const SapvoxVoice&) = delete;

  bool hasInstance() const { return m_instance != nullptr; }
  int rateOffset() const { return m_rateOffset; }
  uint16_t baseVolume() const { return m_baseVolume; }

  // The caller's rate and volume (from the output site's actions).
  void setRateOffset(long offset);
  void setBaseVolume(unsigned long volume);

  // An item's rate adjustment and volume, applied on top of the caller's.
  void setRate(long adjustment);
  void setVolume(unsigned long volume);

  // A synthesiser setting as it stands; -1 without an instance.
  int setting(int id) const;

  // Synthesises `length` characters of `text` to `site`; `starts` (positions in `text`),
  // `sourceOffsets` and `lengths` describe each spoken item for the word events.
  // `audioOffset` is the byte count of the site's audio before and after.
  void speak(const wchar_t* text, size_t length, const std::vector<uint32_t>& starts,
             const std::vector<uint32_t>& sourceOffsets, const std::vector<uint32_t>& lengths,
             ISpTTSEngineSite* site, uint64_t& audioOffset);

  static int onSynthEvent(BABILE_EventRecord* event);

private:
  bool fillInitRecord(const wchar_t* iniPath);
  void reportFailure();
  void reportBabileError();
  void writeBlock(const int16_t* samples, int count);
  void wordBoundary(int textPosition);

  BABILE_Obj* m_instance = nullptr;
  BABILE_MemParam m_record{};
  BABILE_DbEntry* m_entries = nullptr;
  uint16_t m_language = 0;
  ISpTTSEngineSite* m_site = nullptr;
  uint64_t m_audioOffset = 0;
  std::vector<uint32_t> m_starts;
  std::vector<uint32_t> m_sourceOffsets;
  std::vector<uint32_t> m_lengths;
  int m_rateOffset = 0;
  uint16_t m_baseVolume = 100;
};
