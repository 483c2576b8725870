/*
 * Collects what a phrase will say as an ordered list of chunks and ties the break-key subscription
 * to that list. The append functions store through pushChunk, which subscribes when the first
 * chunk arrives, and clear ends the subscription and empties the list. Messages are resolved while
 * appending, with the narrator the phrase took at construction, and clip bytes are copied into
 * their chunk. The order of calls matters for pauses, because appendPause decides by the last
 * chunk.
 */
#include "sound/phrase/cComplexPhrase.h"

#include "app/text/cp1251_convert.h"
#include "app/text/cu_convert.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/lasterror.h"
#include "keyhub/btnhub.h"
#include "sound/phrase/phrase_message_db.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/transcript.h"

#include <cstdio>

cComplexPhrase::cComplexPhrase(int mode)
    : m_channel(&cSoundChannelLockStatic::instance()), m_narrator(g_narrator_select), m_mode(mode)
{
}

cComplexPhrase::cComplexPhrase(const cComplexPhrase& other)
    : m_channel(&cSoundChannelLockStatic::instance()), m_narrator(other.m_narrator),
      m_mode(other.m_mode)
{
  // Virtual calls made during construction stay in this class, so the copy subscribes with the
  // table of cComplexPhrase::breakKeys even if a derived class overrides it.
  copyFrom(other);
}

cComplexPhrase& cComplexPhrase::operator=(const cComplexPhrase& other)
{
  if (this != &other) {
    m_narrator = other.m_narrator;
    // The mode has to be set before copyFrom, because subscribing there picks the break-key table
    // by m_mode.
    m_mode = other.m_mode;
    copyFrom(other);
  }
  return *this;
}

cComplexPhrase::~cComplexPhrase() { clear(); }

// Each phrase holds a subscription of its own, so the handle is not copied. The old one is ended
// first, since subscribe overwrites m_subscription. The error text and the joined clips stay as
// they were.
void cComplexPhrase::copyFrom(const cComplexPhrase& other)
{
  m_unlocked = other.m_unlocked;
  m_secret = other.m_secret;
  m_lastCharClass = other.m_lastCharClass;
  unsubscribe();
  m_chunks = other.m_chunks;
  if (!m_chunks.empty())
    subscribe();
}

void cComplexPhrase::subscribe()
{
  m_breakCodes.clear();
  for (const PhraseBreakKey* key = breakKeys(); key->code != 0; ++key)
    m_breakCodes.push_back(static_cast<int>(key->code));
  m_breakCodes.push_back(0);
  // The code list is a member, so it outlasts this call, and unsubscribe clears it only after the
  // subscription has ended.
  m_subscription = btnhub_subscribe(m_breakCodes.data(), nullptr, this);
}

void cComplexPhrase::unsubscribe()
{
  if (m_subscription)
    btnhub_unsubscribe(m_subscription);
  m_subscription = 0;
  m_breakCodes.clear();
}

void cComplexPhrase::pushChunk(PhraseChunk chunk)
{
  if (m_chunks.empty())
    subscribe();
  m_chunks.push_back(std::move(chunk));
}

// The secret and unlocked marks and the last character class survive, so a phrase that is reused
// keeps them.
void cComplexPhrase::clear()
{
  unsubscribe();
  m_chunks.clear();
}

const PhraseBreakKey* cComplexPhrase::breakKeys() const { return phrase_break_keys(m_mode); }

void cComplexPhrase::appendMessage(const char* msgid)
{
  pushChunk(phrase_message_chunk(msgid, m_narrator));
}

void cComplexPhrase::appendText(const char* utf8) { appendString(utf8 ? utf8 : ""); }

void cComplexPhrase::appendString(const std::string& utf8)
{
  PhraseChunk chunk;
  chunk.speechText = utf8;
  chunk.logText = utf8;
  // The transcript shows what the synthesiser is given (the speakable form).
  chunk.transcript = transcript_text(cp1251_to_utf8_str(speakable_text_cp1251(utf8)));
  pushChunk(std::move(chunk));
}

void cComplexPhrase::appendText1251(const char* text1251)
{
  appendString(cu_cp1251_to_utf8(text1251 ? text1251 : ""));
}

// The length counts 16-bit units: 3 copies 6 bytes. Null data still adds a clip chunk, but without
// bytes, and playback skips it.
void cComplexPhrase::appendBlob(const void* data, size_t length16, const std::string& shownUtf8)
{
  PhraseChunk chunk;
  chunk.hasClip = true;
  if (data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    chunk.clip.assign(bytes, bytes + 2 * length16);
  }
  chunk.speechText = shownUtf8;
  chunk.logText = shownUtf8;
  chunk.transcript = transcript_clip(shownUtf8);
  pushChunk(std::move(chunk));
}

void cComplexPhrase::appendFile(const char* path1251)
{
  // The limit is exclusive: 8388607 bytes are accepted, 8388608 are not.
  constexpr uint64_t kMaxClipBytes = 0x800000;
  const HANDLE file = win_create_file_a(path1251 ? path1251 : "", GENERIC_READ, FILE_SHARE_READ,
                                        OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      appendMessage("MSGID_VOICELBL_NOT_FOUND");
      appendMessage("MSGID_NOT_FOUND_FEMALE");
    } else {
      appendMessage("MSGID_ERROR");
    }
    appendPause();
    return;
  }
  uint64_t size = 0;
  // Seeking to the end yields the size, and the second seek returns to the start for the read. A
  // failure from here on appends nothing, while a failed open is spoken.
  if (win_seek_file(file, 0, FILE_END, &size) && size < kMaxClipBytes &&
      win_seek_file(file, 0, FILE_BEGIN, nullptr)) {
    PhraseChunk chunk;
    chunk.hasClip = true;
    chunk.clip.resize(size);
    DWORD read = 0;
    // A short read appends nothing rather than a clip cut in the middle of a frame.
    if (win_read_file(file, chunk.clip.data(), static_cast<DWORD>(size), &read) && read == size) {
      chunk.transcript = transcript_clip();
      pushChunk(std::move(chunk));
    }
  }
  win_close_file(file);
}

void cComplexPhrase::appendCurlError(int code)
{
  // The prefix has 18 characters and an int at most 11, so 30 bytes with the terminator suffice.
  char msgid[48];
  std::snprintf(msgid, sizeof msgid, "MSGID_CURLE_ERROR_%d", code);
  appendMessage(msgid);
}

void cComplexPhrase::append(const cComplexPhrase& other, bool pause)
{
  // A copy first: the other phrase may be this one.
  const std::vector<PhraseChunk> chunks = other.m_chunks;
  for (const PhraseChunk& chunk : chunks)
    pushChunk(chunk);
  if (pause)
    appendPause();
}

void cComplexPhrase::appendPause()
{
  if (m_chunks.empty())
    return;
  const PhraseChunk& last = m_chunks.back();
  if (last.isSilence())
    return;
  // A clip gets its pause whatever its shown text ends in. Trailing white space of a text is
  // ignored: "Done. " counts as ending in a full stop, and a text of blanks alone gets a pause.
  if (!last.isClip()) {
    const std::string& text = last.speechText;
    const size_t end = text.find_last_not_of(" \t\r\n");
    if (end != std::string::npos && std::string_view(".,;:!?").find(text[end]) != std::string_view::npos)
      return;
  }
  appendMessage("MSGID_SILENCE");
}

std::string cComplexPhrase::getText() const
{
  std::string text;
  for (const PhraseChunk& chunk : m_chunks) {
    // The blank depends on the text so far, so an empty chunk between "a" and "b" leaves two
    // blanks.
    if (!text.empty())
      text += ' ';
    text += chunk.speechText;
  }
  return text;
}
