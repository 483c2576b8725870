// The phrase builder: how every part of the program speaks. A phrase collects chunks (message
// ids resolved against the message database when appended, texts, numbers, recorded clips,
// files, pauses) and `flush` speaks them in order on the speech channel, breaking off on keys.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wince/wintypes.h"

struct ClockDateTime;
class cSoundChannelLockStatic;

// The narrator of new phrases: 0 synthesised text, 1 recorded clips, other values the RHVoice
// wording. Read by each phrase at construction; the main cycle sets it from `narrator_select`.
extern std::atomic<int> g_narrator_select;

// Stores the narrator selection new phrases take (the caller clamps the setting).
void phrase_set_narrator_select(int narrator);

// One record of a break-key table; a table ends with code 0.
struct PhraseBreakKey {
  uint32_t code;     // btnhub scan code
  uint8_t brk;       // 1: this code breaks the phrase
  uint8_t discard;   // 1: this code is taken off the queue when seen
};

// The break-key table of a key mode: set B for 2 (reading), set C for 3 (keyboard help), set A
// otherwise (mode 1 too: between chunks it still breaks). Built once, never changed.
const PhraseBreakKey* phrase_break_keys(int mode);

class cComplexPhrase {
public:
  // One item of a phrase: a text for the synthesiser or a recorded clip.
  struct PhraseChunk {
    virtual ~PhraseChunk() = default;

    // True for a clip chunk (it may still hold no bytes: an empty file or blob).
    bool isClip() const { return hasClip; }
    // True for the chunk of "MSGID_SILENCE".
    bool isSilence() const { return (flags & kSilence) != 0; }

    static constexpr uint8_t kSilence = 0x01;

    bool hasClip = false;
    std::vector<uint8_t> clip;  // the clip's own copy of the bytes
    std::string speechText;     // UTF-8; for a clip, the narrator's text (shown, not spoken)
    std::string logText;        // UTF-8; what the phrase log shows for the chunk
    std::string transcript;     // UTF-8 line written when the chunk starts to sound
    uint8_t flags = 0;
  };

  // `mode` is the phrase key mode: 0 standard, 1 not breakable during a task, 2 reading,
  // 3 keyboard help; it is also the channel's key kind for the phrase's tasks.
  explicit cComplexPhrase(int mode);
  cComplexPhrase(const cComplexPhrase& other);
  cComplexPhrase& operator=(const cComplexPhrase& other);
  // Drops what was not flushed; nothing is spoken.
  virtual ~cComplexPhrase();

  // Appends the message of `msgid` as the database gives it for the phrase's narrator, or
  // the spoken error text when the id has no row or the database fails.
  void appendMessage(const char* msgid);
  // Appends a UTF-8 text.
  void appendText(const char* utf8);
  // Appends a UTF-8 text.
  void appendString(const std::string& utf8);
  // Appends a Windows-1251 text.
  void appendText1251(const char* text1251);
  // Appends a copy of a clip of `length16` 16-bit units (2 x length16 bytes); `shownUtf8` is
  // what the clip says, for the log and the transcript (not spoken).
  void appendBlob(const void* data, size_t length16, const std::string& shownUtf8 = {});
  // Appends a whole clip file (Windows-1251 device path) below 8 MiB; a file that cannot be
  // opened appends its spoken failure and a pause.
  void appendFile(const char* path1251);
  // Appends the message of a web client error code ("MSGID_CURLE_ERROR_<code>").
  void appendCurlError(int code);
  // Appends copies of all chunks of `other`, then a pause when `pause` is set.
  void append(const cComplexPhrase& other, bool pause);
  // Appends "MSGID_SILENCE" unless the phrase is empty, ends in silence or in a text that
  // ends in punctuation.
  void appendPause();

  // Cardinal with the gender of the counted noun (0 masculine, 1 feminine, 2 neuter) and,
  // when given, the three plural forms of the word before and after it.
  void appendNumber(int n, int gender, const char* const* prefixForms = nullptr,
                    const char* const* suffixForms = nullptr);
  // Ordinal 1..19; other values append nothing.
  void appendOrdinal(int n);
  // Units 3..19; other values append nothing.
  void appendUnits(int n);
  // Tens 2..9 (twenty .. ninety); other values append nothing.
  void appendTens(int n);
  // Hundreds 1..9; other values append nothing.
  void appendHundreds(int n);
  // Genitive ordinal 1..20, 30, 40 .. 90; other values append nothing.
  void appendOrdinalGenitive(int n);
  // value x 100 / divisor (the value itself when divisor is 0) and the percent word.
  void appendPercent(uint64_t value, uint64_t divisor = 0);
  // Each decimal digit, without leading zeros.
  void appendDigits(uint64_t value);
  // Megabytes (when any) and the remaining kilobytes.
  void appendSizeKb(uint64_t kilobytes);
  // Day ordinal; 1, or 0 outside 1..31 (nothing appended).
  int appendDayOrdinal(int day);
  // Year words of a two-digit year and "MSGID_OF_YEAR"; 1, or 0 above 99.
  int appendYear(int year);
  // Weekday, day, month, year or "MSGID_DATE_NOT_SET"; 1 when the date is valid.
  int appendDate(const ClockDateTime& date);
  // appendDate of the local time; its result.
  int appendCurrentDate();
  // Hours and minutes or "MSGID_TIME_NOT_SET"; 1 when the time is valid.
  int appendTime(const ClockDateTime& time);
  // appendTime of the local time.
  void appendCurrentTime();
  // The number and the hour noun in its plural form.
  void appendHours(uint64_t n);
  // The number and the minute noun in its plural form.
  void appendMinutes(uint64_t n);
  // The number and the second noun in its plural form.
  void appendSeconds(uint64_t n);
  // Hours, minutes, seconds; flags 4, 2 leave out zero hours, zero minutes; 1 the seconds.
  void appendDuration(uint64_t seconds, int flags);
  // A frequency in units of 10 kHz: megahertz "and" hundredths.
  void appendFrequency(int frequency);
  // Class prefix (when the letter class changes) and the character's name.
  void appendChar(wchar_t c);
  // appendChar for each character of a Windows-1251 text; null appends nothing.
  void appendSpelling(const char* text1251);
  // appendChar for each character of a UTF-8 text; null appends nothing.
  void appendSpellingUtf8(const char* utf8);
  // A file name made speakable, as text.
  void appendFileName(const char* name1251);
  // The name of a medium kind 1..5.
  void appendMediaName(int mediaKind);
  // A pause and the name of a record-folder kind 0..3.
  void appendRecFolderName(int recFolderKind);

  // Speaks the chunks with sound profile `profile` (2 narrator, 3 synthesiser) and empties
  // the phrase; 1 when spoken to the end, 0 when a key, an error or nothing broke it off.
  // In unlocked mode it always returns 1 and keeps the chunks.
  int flush(int profile);

  // The speech texts of all chunks joined with one blank.
  std::string getText() const;

  // Unsubscribes the break keys and drops every chunk.
  virtual void clear();

  // The break-key table of the phrase's key mode (ended by code 0).
  virtual const PhraseBreakKey* breakKeys() const;

  // 0 go on, 1 a break key is queued, 2 a speed change is pending.
  int checkBreak();

  // Marks the phrase to speak without the channel's phrase lock (the speed announcer only).
  void setUnlocked(bool unlocked) { m_unlocked = unlocked; }

  // Marks the phrase as holding a password or key: its log and transcript show "***".
  void setSecret(bool secret) { m_secret = secret; }

  // The chunks, in speaking order.
  const std::vector<PhraseChunk>& chunks() const { return m_chunks; }

  // The key mode given at construction.
  int keyMode() const { return m_mode; }

  // The name of the last clip format error ("" when the last run of clips was sound).
  const std::string& errorText() const { return m_errorText; }

protected:
  // Speaks the chunks: 0 completed, 1 key, 2 speed change, 3 error.
  int _flush();
  // Joins the clip chunks [first, end) and plays them as one task; results as _flush.
  int _playBlobs(size_t first, size_t end);

private:
  void subscribe();
  void unsubscribe();
  void pushChunk(PhraseChunk chunk);
  void copyFrom(const cComplexPhrase& other);

  cSoundChannelLockStatic* m_channel;
  bool m_unlocked = false;
  bool m_secret = false;
  int m_lastCharClass = 0;   // letter class last announced by appendChar
  int m_narrator;
  int m_mode;
  HANDLE m_subscription = 0;
  std::vector<PhraseChunk> m_chunks;
  std::vector<int> m_breakCodes;  // subscribed codes, ending with 0
  std::vector<uint8_t> m_joinedClips;
  std::string m_errorText;
};
