/*
 * Runs one synthesiser instance for a voice, from loading its databases to writing audio and word
 * events to the output site. The constructor loads the .ini entries into the init record,
 * registers onSynthEvent with the object itself as user data, and starts the instance. During
 * speak(), the loop writes each block and advances m_audioOffset, while wordBoundary() uses that
 * same count to place its events. The site pointer is set only for the length of speak(), so the
 * site must stay valid just that long. Rate and volume bases take effect at the next setRate() or
 * setVolume().
 */
#include "sapvox/voice/SapvoxVoice.h"

#include "sapvox/voice/sapvox_text.h"
#include "sapvox/voice/voice_ini.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kModeSetting = 19;
// The same bit marks an SLV database in databaseFlags and in the synthesiser's mode setting.
constexpr int kSelectorFlag = 2;

// The length limit is needed because a four-character name has no terminator. Shorter names must
// match whole: "MBR" does not match "MBRX".
bool named(const BABILE_DbEntry& entry, const char* name)
{
  return strncmp(entry.name, name, sizeof entry.name) == 0;
}

// The list must not be null; it ends at the entry with an empty name.
bool hasEntry(const BABILE_DbEntry* entries, const char* name)
{
  for (const BABILE_DbEntry* entry = entries; entry->name[0]; ++entry) {
    if (named(*entry, name)) return true;
  }
  return false;
}

}  // namespace

SapvoxVoice::SapvoxVoice(const wchar_t* iniPath)
{
  if (!fillInitRecord(iniPath)) return;
  // These two must follow fillInitRecord, which replaces the whole record.
  m_record.userData = this;
  m_record.callback = &SapvoxVoice::onSynthEvent;
  m_instance = BABILE_initEx(&m_record);
  if (!m_instance || BABILE_getError(m_instance, nullptr, nullptr) != BABILE_ERROR_NONE) {
    reportFailure();
    return;
  }
  voiceLog("INITIALIZATION OK\n");
  m_language = BABILE_getLanguage(m_instance);
  BABILE_setSetting(m_instance, BABILE_SETTING_13, 5);
  BABILE_resetError(m_instance);
  int mode = static_cast<int>(m_record.modeValue);
  if (m_record.databaseFlags & kSelectorFlag) mode |= kSelectorFlag;
  BABILE_setSetting(m_instance, BABILE_SETTING_MODE, mode);
  BABILE_setSetting(m_instance, BABILE_SETTING_63, 11);
}

SapvoxVoice::~SapvoxVoice()
{
  if (m_instance) BABILE_freeEx(m_instance);
  // The synthesiser may refer to its databases until it is freed.
  freeDbEntries(m_entries);
}

// On false the entries may already be loaded; they stay in m_entries and the destructor frees
// them.
bool SapvoxVoice::fillInitRecord(const wchar_t* iniPath)
{
  m_entries = loadVoiceIniFile(iniPath);
  if (!m_entries) return false;
  BABILE_DbEntry* synthesis = nullptr;
  for (BABILE_DbEntry* entry = m_entries; entry->name[0]; ++entry) {
    // The first match in file order is used. It points into m_entries, so it must not be freed
    // separately.
    if (named(*entry, "MBR") || named(*entry, "SLV") || named(*entry, "SLL")) {
      synthesis = entry;
      break;
    }
  }
  if (!synthesis) {
    voiceLog("Can't open VOICE database\n");
    return false;
  }
  m_record = BABILE_MemParam{};
  m_record.sizeOfRecord = 72;
  m_record.reserved1 = 10;
  m_record.modeValue = 0;
  // An SLL database sets neither bit; MBR and SLV together give 3.
  m_record.databaseFlags = (hasEntry(m_entries, "MBR") ? 1u : 0u) | (hasEntry(m_entries, "SLV") ? 2u : 0u);
  m_record.synthesisDatabases = synthesis;
  m_record.allDatabases = m_entries;
  return true;
}

void SapvoxVoice::reportFailure()
{
  voiceLog("INITIALISATION ERROR \n");
  if (m_instance) reportBabileError();
  if (m_record.synthError) voiceLog("BABILE ERROR %d\n", m_record.synthError);
  if (m_record.nlpError) {
    voiceLog("NLP ERROR %d\n", m_record.nlpError);
    if (m_record.modeValue == 0) {
      // Names are asked for only from -98 to -1; other codes are logged as UNDEFINED.
      const char* name = m_record.nlpError >= -98 && m_record.nlpError <= -1 ? BABILE_nlpErrorName(m_record.nlpError)
                                                                             : nullptr;
      voiceLog("%s\n", name ? name : "UNDEFINED");
    }
  }
  if (m_record.mbrError) voiceLog("MBROLA ERROR %d\n", m_record.mbrError);
  if (m_record.selectorError) voiceLog("SELECTOR ERROR %d\n", m_record.selectorError);
}

// Logs the pending error with its names and then clears it; without an error it leaves at once.
void SapvoxVoice::reportBabileError()
{
  int synth = 0;
  int nlp = 0;
  const int error = BABILE_getError(m_instance, &synth, &nlp);
  if (error == BABILE_ERROR_NONE) return;
  voiceLog("ERROR %d", error);
  voiceLog("-> (SYNTH %d, NLP %d)", synth, nlp);
  int mode = 0;
  BABILE_getSetting(m_instance, kModeSetting, &mode);
  // Codes of either sign are accepted: 5 and -5 both look up the name of -5.
  const int synthCode = std::abs(synth);
  const int nlpCode = std::abs(nlp);
  // The synthesiser's name lists are keyed by its own (negative) codes.
  const char* synthName = nullptr;
  // The selector bit decides which list the code belongs to, and each list has its own upper
  // limit.
  if (synthCode != 0 && (mode & kSelectorFlag) && synthCode <= 24) synthName = BABILE_selectorErrorName(-synthCode);
  if (synthCode != 0 && !(mode & kSelectorFlag) && synthCode <= 82) synthName = BABILE_synthErrorName(-synthCode);
  if (synthName) voiceLog("%s", synthName);
  if (!(mode & 1) && nlpCode >= 1 && nlpCode <= 99) {
    if (const char* nlpName = BABILE_nlpErrorName(-nlpCode)) voiceLog("%s", nlpName);
  }
  BABILE_resetError(m_instance);
}

void SapvoxVoice::setRateOffset(long offset)
{
  m_rateOffset = static_cast<int>(std::clamp(offset, -10L, 10L));
}

void SapvoxVoice::setBaseVolume(unsigned long volume)
{
  m_baseVolume = static_cast<uint16_t>(std::min(volume, 100UL));
}

void SapvoxVoice::setRate(long adjustment)
{
  // Both terms are clamped first so that no sum can overflow.
  const long sum = std::clamp(adjustment, -100L, 100L) + m_rateOffset;
  // The shift turns -10..10 into table indexes 0..20. An offset of 3 and an adjustment of -1 give
  // 2, index 12, speed 125.
  const long index = std::clamp(sum, -10L, 10L) + 10;
  if (m_instance) BABILE_setSetting(m_instance, BABILE_SETTING_SPEED, kSapvoxRateTable[index]);
}

void SapvoxVoice::setVolume(unsigned long volume)
{
  // Capping first keeps the product at 10,000,000 or less, which fits even a 32-bit unsigned long.
  const unsigned long scaled = std::min(volume, 100000UL) * m_baseVolume / 100;
  if (m_instance) BABILE_setSetting(m_instance, BABILE_SETTING_VOLUME, static_cast<int>(std::min(scaled, 100UL)));
}

int SapvoxVoice::setting(int id) const
{
  int value = -1;
  // A failed query also gives -1, just like a missing instance.
  if (!m_instance || BABILE_getSetting(m_instance, id, &value) < 0) return -1;
  return value;
}

void SapvoxVoice::writeBlock(const int16_t* samples, int count)
{
  if (count <= 0) return;
  const auto bytes = static_cast<ULONG>(count) * sizeof(int16_t);
  ULONG written = 0;
  // A failed write is not the caller's concern here: the engine checks actions between steps.
  m_site->Write(samples, bytes, &written);
  // Counts the bytes handed over, whatever `written` says: 5000 samples add 10000.
  m_audioOffset += bytes;
}

void SapvoxVoice::speak(const wchar_t* text, size_t length, const std::vector<uint32_t>& starts,
                        const std::vector<uint32_t>& sourceOffsets, const std::vector<uint32_t>& lengths,
                        ISpTTSEngineSite* site, uint64_t& audioOffset)
{
  m_site = site;
  m_audioOffset = audioOffset;
  m_starts = starts;
  m_sourceOffsets = sourceOffsets;
  m_lengths = lengths;
  // Without an instance or a site, the caller's offset goes back unchanged.
  if (m_instance && site) {
    // One byte per character, so the positions reported by the synthesiser can be compared with
    // `starts`.
    const std::string converted = sapvoxToCp1251(text, length);
    std::vector<int16_t> block(kSapvoxBlockSamples);
    BABILE_resetError(m_instance);
    size_t taken = 0;
    for (;;) {
      int produced = 0;
      const int result = BABILE_readText(m_instance, converted.c_str() + taken, block.data(), kSapvoxBlockSamples,
                                         &produced);
      if (result < 0) break;
      writeBlock(block.data(), produced);
      // The text is done when a call neither takes text nor makes audio; either one alone keeps
      // the loop going.
      if (result == 0 && produced == 0) break;
      // The result is the number of bytes taken. The limit keeps the next pointer no further than
      // the terminating NUL.
      taken = std::min(converted.size(), taken + static_cast<size_t>(result));
    }
    int produced = 0;
    // A null text asks for the audio still held back, and this happens after an error in the loop
    // too.
    if (BABILE_readText(m_instance, nullptr, block.data(), kSapvoxBlockSamples, &produced) >= 0)
      writeBlock(block.data(), produced);
  }
  audioOffset = m_audioOffset;
  m_site = nullptr;
}

void SapvoxVoice::wordBoundary(int textPosition)
{
  if (!m_site) return;
  SPEVENT event{};
  event.eEventId = SPEI_WORD_BOUNDARY;
  event.elParamType = SPET_LPARAM_IS_UNDEFINED;
  // Audio written so far. Words of a block still being made share the offset at which that block
  // will start.
  event.ullAudioStreamOffset = m_audioOffset;
  for (size_t i = 0; i < m_starts.size(); ++i) {
    // Only an exact start matches, and the first one wins. With no match the event is still sent,
    // with length and source offset 0.
    if (textPosition >= 0 && m_starts[i] == static_cast<uint32_t>(textPosition)) {
      event.wParam = m_lengths[i];
      event.lParam = static_cast<LPARAM>(m_sourceOffsets[i]);
      break;
    }
  }
  m_site->AddEvents(&event, 1);
}

// Static so that it can serve as a plain callback; the user data leads back to the voice.
int SapvoxVoice::onSynthEvent(BABILE_EventRecord* event)
{
  if (event && event->kind == BABILE_EVENT_WORD && event->userData)
    static_cast<SapvoxVoice*>(event->userData)->wordBoundary(event->textPosition);
  return 0;
}
