/*
 * Opens a URL as a chain of filters with this object as the network source, plays the chain's end
 * through a BASS user-file stream, and can copy the result to the card. OpenDownloader picks the
 * transforming filter from the content type and starts the chain; startAt then makes the stream at
 * a given time, and play, pause, resume and stop act on it. GetResponse closes the chain, so it
 * comes after stop: BASS reads from m_null for as long as the stream lives. m_bass_lock, which is
 * recursive, guards the stream handle, its syncs and the key context, while BASS's sync procedures
 * are counted in m_syncs_running so that destruction can wait for them.
 */
#include "streaming/DownloadAndPlay/DownloadAndPlay2.h"

#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "app/text/cu_convert.h"
#include "app/text/text_format.h"
#include "app/text/text_paths.h"
#include "app/text/text_strings.h"
#include "app/text/url_redact.h"
#include "app/win32any/durable_files.h"
#include "app/win32any/win_files.h"
#include "internet/webhelpers/web_helpers.h"
#include "platform/bass/bass_aac.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"
#include "sound/bassio/bass_errors.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/transcript.h"
#include "sound/waits/cWaitSound.h"
#include "storage/upkeep/storage_upkeep.h"
#include "streaming/MyBassFilters/isobmff_adts2.h"
#include "streaming/MyBassFilters/mp4_layout.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <thread>

namespace {

constexpr char kTmpFolder[] = "/Internal Card/RUNTIME/TMP/";
constexpr char kSaveFolder[] = "/External Card/Podcasts";
constexpr DWORD kSyncOneTime = BASS_SYNC_ONETIME;
constexpr size_t kMaxFileName = 260;

// The filter put between the source and m_null; with eChainNone m_null reads straight from the
// source.
enum eChain { eChainNone, eChainIndexer, eChainIsobmff, eChainTs };

struct sChainChoice {
  const char* contentType;
  const wchar_t* extension;
  eChain chain;
};

const sChainChoice kChains[] = {
    {"audio/mpeg", L".mp3", eChainIndexer},    {"audio/mp3", L".mp3", eChainIndexer},
    {"audio/aac", L".aac", eChainIndexer},     {"audio/ogg", L".ogg", eChainIndexer},
    {"audio/vorbis", L".ogg", eChainIndexer},  {"audio/x-ms-wma", L".wma", eChainIndexer},
    {"audio/mp4", L".m4a", eChainIsobmff},     {"audio/x-m4a", L".m4a", eChainIsobmff},
    {"audio/m4a", L".m4a", eChainIsobmff},
    {"video/MP2T", L".ts", eChainTs},
};

// The whole content type decides, in any letter case; anything else plays the download as it is.
const sChainChoice* chooseChain(const std::string& contentType)
{
  // Parameters are not cut off: "AUDIO/MPEG" finds the .mp3 entry, but "audio/mpeg; charset=x"
  // finds none and yields null.
  for (const sChainChoice& choice : kChains)
    if (strcasecmp(choice.contentType, contentType.c_str()) == 0) return &choice;
  return nullptr;
}

}  // namespace

// The three transforming filters read from this object for good; only the parent of m_null
// changes, and OpenDownloader sets it to the one filter in use or to this object.
DownloadAndPlay2::DownloadAndPlay2(void* ownerContext) : m_owner_context(ownerContext), m_save_folder(kSaveFolder)
{
  m_ts.set_parent(this);
  m_indexer.set_parent(this);
  m_isobmff.set_parent(this);
}

DownloadAndPlay2::~DownloadAndPlay2()
{
  // The stream goes first, since BASS may be reading from m_null until it is freed. GetResponse
  // then closes an open chain, and the temporary files are deleted last, when no worker should be
  // writing them.
  stop();
  std::string text, contentType;
  long status = 0;
  GetResponse(&text, &contentType, &status);
  // A failed open may leave a worker of the chain running; closing again waits for it.
  if (m_chain_tried) m_null.close_downloader();
  m_null.delete_tmp_files();
  // A sync procedure that BASS's thread began before its sync was removed may still run; the
  // object outlives it.
  while (m_syncs_running.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The owner context is handed over as it stands at this call. A later setCallbacks changes the
// context for progress and events but not the one the filters log with, so an owner that sets both
// calls setCallbacks first.
void DownloadAndPlay2::setLogCallback(MyBassFilterLogCallback callback)
{
  m_owner_log = callback;
  set_log_callback(callback, m_owner_context);
  m_ts.set_log_callback(callback, m_owner_context);
  m_indexer.set_log_callback(callback, m_owner_context);
  m_isobmff.set_log_callback(callback, m_owner_context);
  m_null.set_log_callback(callback, m_owner_context);
}

void DownloadAndPlay2::setCallbacks(void* owner, DownloadAndPlay2ProgressCallback progress,
                                    DownloadAndPlay2EventCallback event)
{
  m_owner_context = owner;
  m_progress = progress;
  m_event = event;
}

// The source is given this object as context and the owner's callback is looked up at each call,
// so a callback or owner replaced during the download takes effect at once.
void DownloadAndPlay2::sourceProgress(uint64_t present, uint64_t total, void* self)
{
  auto* player = static_cast<DownloadAndPlay2*>(self);
  if (player->m_progress) player->m_progress(present, total, player->m_owner_context);
}

// Goes from a URL to a running chain: completes type and length by asking the server, checks the
// space, names the temporary files, links the filters and opens them from the m_null end. A second
// call while the chain is open returns true without looking at its arguments; GetResponse must
// close the chain before another episode can be opened.
bool DownloadAndPlay2::OpenDownloader(uint32_t number, const std::string& name, const std::string& url,
                                      const std::string& mimeType, const std::string& userAgent,
                                      const std::vector<std::string>* headerLines, uint32_t length)
{
  static const char* const kWho = "DownloadAndPlay2::OpenDownloader";
  if (m_opened) return true;
  const std::string shownUrl = redact_url(url);
  log_message(5, "%s %s", kWho, shownUrl.c_str());

  // The extra request is saved only when the caller knows both values. With just one known the
  // server is still asked: a given type wins over the server's, but an announced length replaces
  // the caller's.
  if (!mimeType.empty() && length != 0) {
    m_content_type = mimeType;
  } else {
    std::string serverType, body;
    long status = 0;
    int64_t serverLength = -1;
    {
      // The wait sound is scoped to the request alone, so it is gone before an error phrase is
      // spoken.
      cWaitSound wait(0, true);
      GetContentTypeNoAgent(serverType, url, status, serverLength, body);
    }
    m_content_type = mimeType.empty() ? serverType : mimeType;
    if (status != 200) {
      cComplexPhrase phrase(0);
      phrase.appendMessage("MSGID_SERVER_ERROR");
      phrase.appendNumber(static_cast<int>(status), 0);
      phrase.appendPause();
      phrase.appendString(strip_tags(body));
      phrase.flush(2);
      return false;
    }
    // A server that announces no length leaves it unknown (0); the caller's, when it gave one.
    if (serverLength >= 0) length = static_cast<uint32_t>(serverLength);
  }

  // An unknown length arrives here as 0, so the check then knows nothing of the episode's real
  // size.
  if (check_freespace(length, 4) == 0) {
    AloudLowSpace();
    return false;
  }

  const sChainChoice* choice = chooseChain(m_content_type);
  std::string escaped = escape_file_name(name, kMaxFileName);
  char number_text[16];
  std::snprintf(number_text, sizeof number_text, "%u-", number);
  // Number 12 with the escaped name "News" gives the prefix "/Internal Card/RUNTIME/TMP/12-News".
  // As audio/mpeg it downloads to 12-News.mp3 and the indexer writes 12-News.wav; with an unlisted
  // type the download has no extension added.
  const std::wstring prefix = cp1251_to_wstring(kTmpFolder) + cp1251_to_wstring(number_text) +
                              cp1251_to_wstring(escaped);
  const std::wstring download = prefix + (choice ? choice->extension : L"");

  // Lengths and output names go to all the filters, whichever is chosen, and before
  // open_downloader, which may start workers that use them.
  m_null.set_source_length(length);
  m_ts.set_source_length(length);
  m_indexer.set_source_lengths(length, MyBassFilterMp3AacIndexer::kUnknownOutputLength);
  m_ts.set_output_file(prefix + L".aac");
  m_isobmff.set_output_file(prefix + L".aac");
  m_indexer.set_output_file(prefix + L".wav");
  configure(url, download, length, userAgent.empty() ? nullptr : userAgent.c_str(), headerLines);
  // The relay is installed only if the owner's progress callback is already set, so setCallbacks
  // has to come before this method.
  set_progress_callback(this, m_progress ? sourceProgress : nullptr);

  MyBassFilterBase* parent = this;
  switch (choice ? choice->chain : eChainNone) {
  case eChainIndexer: parent = &m_indexer; break;
  case eChainIsobmff: parent = &m_isobmff; break;
  case eChainTs: parent = &m_ts; break;
  case eChainNone: break;
  }
  m_null.set_parent(parent);

  // Set before the open and never cleared: even a failed open can leave a worker, and the
  // destructor relies on this flag to close the chain again when m_opened stayed false.
  m_chain_tried = true;
  const int state = m_null.open_downloader();
  if (state == eStateOpened || state == eStateSucceeded) {
    m_opened = true;
    // The MP4 filter has looked at the data by now: a plain file goes to the decoder as it is.
    // A type that names no format may hide one too (servers send M4A as octet streams).
    m_plain_mp4 = parent == &m_isobmff ? m_isobmff.passes_through() : parent == this && plainMp4Download();
    if (m_plain_mp4) log_message(5, "%s: plain MP4, the decoder seeks in it", kWho);
    return true;
  }
  log_message(1, "%s: cannot open downloader for url %s", kWho, shownUrl.c_str());
  return false;
}

// Reads the source itself as MP4 boxes. It is used only when no filter stands between the source
// and m_null, for example for application/octet-stream; the result decides whether the stream may
// seek.
bool DownloadAndPlay2::plainMp4Download()
{
  // The first bytes are waited for; Stop ends the wait.
  subscribe_user_break();
  cIsobmffAds2Source source(*this);
  const bool plain = probeMp4Layout(source) == eMp4LayoutPlain;
  unsubscribe_user_break();
  return plain;
}

// Creates the stream, positions it and reads its bitrate on a local handle, and publishes it in
// m_stream only when all of that worked. Each failure after creation frees the handle, so m_stream
// stays 0. startAt calls it with the user break subscribed, because these BASS calls may wait for
// data still to be downloaded.
bool DownloadAndPlay2::open_bass()
{
  static const char* const kWho = "DownloadAndPlay2::open_bass";
  // A prescan would read an ADTS stream through to its end at creation, while its bytes are still
  // arriving.
  BASS_SetConfig(BASS_CONFIG_AAC_PRESCAN, 0);
  // Must precede the creation, because BASS already reads from m_null there to recognise the
  // format.
  m_null.rewind_providers();
  // A plain MP4 is read where its sample table says (its movie may lie at the end): the
  // stream may seek, and the source waits for the download to bring what is asked.
  const DWORD flags = m_plain_mp4 ? 0 : BASS_STREAM_BLOCK;
  const HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, flags, m_null.bass_procs(), &m_null);
  if (!stream) {
    // A Stop key that ends a wait for data also makes the BASS call fail; that is a cancellation,
    // so it is not logged as an error.
    if (!user_break_signalled())
      log_message(1, "%s: BASS_StreamCreateFileUser failed, error code %d", kWho, BASS_ErrorGetCode());
    return false;
  }
  if (m_seek_ms != 0) {
    // Only a plain MP4 gets here with a time to seek to: 90500 ms becomes 90.5 s and then a byte
    // position in the decoded audio.
    const QWORD at = BASS_ChannelSeconds2Bytes(stream, m_seek_ms / 1000.0);
    if (at == static_cast<QWORD>(-1) || !BASS_ChannelSetPosition(stream, at, BASS_POS_BYTE)) {
      if (!user_break_signalled())
        log_message(1, "%s: BASS_ChannelSetPosition to %u ms failed, error code %d", kWho,
                    static_cast<unsigned>(m_seek_ms), BASS_ErrorGetCode());
      BASS_StreamFree(stream);
      return false;
    }
  }
  // m_bitrate starts at 0 and is kept between streams, so once a value of 1 or more has been read,
  // later streams skip the query.
  if (m_bitrate < 1.0f) {
    // "запрос битрейта BASS", in Windows-1251.
    log_message(7, "%s: \xe7\xe0\xef\xf0\xee\xf1 \xe1\xe8\xf2\xf0\xe5\xe9\xf2\xe0 BASS", kWho);
    if (!BASS_ChannelGetAttribute(stream, BASS_ATTRIB_BITRATE, &m_bitrate)) {
      log_message(1, "%s: BASS_ChannelGetAttribute error. %s", kWho, Bass_ErrorCodeName(BASS_ErrorGetCode()));
      BASS_StreamFree(stream);
      return false;
    }
  }
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  m_stream = stream;
  m_transcript_pending = true;
  // The one-time syncs fire at most once per stream: after a first stall the owner hears of no
  // further one until a new stream is made.
  m_sync_end = BASS_ChannelSetSync(stream, kSyncOneTime | BASS_SYNC_END, 0, BASS_SyncProc_end, this);
  m_sync_stall = BASS_ChannelSetSync(stream, kSyncOneTime | BASS_SYNC_STALL, 0, BASS_SyncProc_stall, this);
  m_sync_slide = BASS_ChannelSetSync(stream, kSyncOneTime | BASS_SYNC_SLIDE, 0, BASS_SyncProc_slide, this);
  return true;
}

// Splits the time between the chain and BASS. For 90000 ms a plain MP4 gets offset 0 and a seek to
// 90000; any other chain starts its data at 90000 and the stream counts from 0. Either way offset
// plus stream position is episode time. The time reaches BASS only when open_bass makes a stream,
// so an existing one must be stopped before starting elsewhere.
int DownloadAndPlay2::startAt(uint32_t ms)
{
  // A plain MP4 has no index to prebuffer to: its stream begins at 0 and seeks to the time.
  m_start_offset = m_plain_mp4 ? 0 : ms;
  m_seek_ms = m_plain_mp4 ? ms : 0;
  // Set before open_bass, which rewinds the providers and lets BASS read the first data.
  m_null.set_start_time(m_start_offset);
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  subscribe_user_break();
  if (m_stream || open_bass()) {
    unsubscribe_user_break();
    return 1;
  }
  // The subscription stays until stop, so that the owner sees the key here.
  return user_break_signalled() ? 0 : -1;
}

// FALSE continues from the stream's current position, which keeps the seek made by open_bass. The
// key context is pushed before playback and stays pushed even if BASS refuses to play, until stop
// or UnlockSpeekKeys.
BOOL DownloadAndPlay2::play()
{
  LockSpeekKeys();
  const BOOL playing = BASS_ChannelPlay(m_stream, FALSE);
  if (playing) noteStreamSounds();
  return playing;
}

// Both play and resume call this, and the pending flag set by open_bass lets only the first
// successful one write the line. The flag is taken under the lock, while the line is written
// outside it.
void DownloadAndPlay2::noteStreamSounds()
{
  int64_t from = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
    if (!m_transcript_pending || !m_stream) return;
    m_transcript_pending = false;
    // The time the stream was started at, not where its feeder has got to meanwhile.
    from = int64_t(m_start_offset) + m_seek_ms;
  }
  transcript_line(transcript_file(redact_url(url()), from));
}

int64_t DownloadAndPlay2::pause()
{
  int64_t position = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
    if (m_stream) {
      BASS_ChannelPause(m_stream);
      position = currenTimePos();
    }
  }
  LockSpeekKeys();
  return position;
}

bool DownloadAndPlay2::resume()
{
  bool playing = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
    if (m_stream) playing = BASS_ChannelPlay(m_stream, FALSE) != 0;
  }
  if (playing) {
    LockSpeekKeys();
    noteStreamSounds();
  }
  return playing;
}

// m_sync_2sec is not among the syncs removed here; stop clears it beforehand, while the stream
// still exists.
void DownloadAndPlay2::freeStream()
{
  const HSTREAM stream = m_stream;
  for (HSYNC* sync : {&m_sync_end, &m_sync_stall, &m_sync_slide}) {
    if (*sync) BASS_ChannelRemoveSync(stream, *sync);
    *sync = 0;
  }
  BASS_StreamFree(stream);
  m_stream = 0;
}

// Works in any state: without a stream it returns 0, yet still ends the break subscription that a
// failed startAt left in place and pops the key context.
int64_t DownloadAndPlay2::stop()
{
  int64_t position = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
    unsubscribe_user_break();
    if (m_stream) {
      BASS_ChannelStop(m_stream);
      unsetPlayTime2Sec();
      // Read before freeStream, since without a stream currenTimePos returns 0.
      position = currenTimePos();
      freeStream();
    }
  }
  UnlockSpeekKeys();
  return position;
}

bool DownloadAndPlay2::isPlaying()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  if (!m_stream) return false;
  m_activity = BASS_ChannelIsActive(m_stream);
  // A stalled stream counts as playing, because it goes on by itself when data arrives.
  return m_activity == BASS_ACTIVE_PLAYING || m_activity == BASS_ACTIVE_STALLED;
}

bool DownloadAndPlay2::isPaused()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  return m_stream && BASS_ChannelIsActive(m_stream) == BASS_ACTIVE_PAUSED;
}

bool DownloadAndPlay2::hasStream()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  return m_stream != 0;
}

// Reads the atomic handle without the lock; another thread may free the stream right after, so the
// value is no more than a snapshot.
HSTREAM DownloadAndPlay2::stream()
{
  return m_stream;
}

int64_t DownloadAndPlay2::currenTimePos()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  if (!m_stream) return 0;
  const QWORD bytes = BASS_ChannelGetPosition(m_stream, BASS_POS_BYTE);
  if (bytes == static_cast<QWORD>(-1)) {
    log_message(1, "%s: BASS_ChannelGetPosition error. %s", "DownloadAndPlay2::currenTimePos",
                Bass_ErrorCodeName(BASS_ErrorGetCode()));
    return 0;
  }
  // Rounds down to whole milliseconds: a stream position of 2.5009 s with a start offset of 90000
  // gives 92500.
  return static_cast<int64_t>(std::floor(BASS_ChannelBytes2Seconds(m_stream, bytes) * 1000.0)) + m_start_offset;
}

// The target is in stream time, without the start offset: at 10 s into the stream the sync is set
// for 12 s. An earlier sync is removed first, so at most one is set.
bool DownloadAndPlay2::setPlayTime2Sec()
{
  unsetPlayTime2Sec();
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  if (!m_stream) return false;
  // Two seconds of playback after where it is now, whatever the stream's byte rate.
  const QWORD bytes = BASS_ChannelGetPosition(m_stream, BASS_POS_BYTE);
  if (bytes == static_cast<QWORD>(-1)) return false;
  const double seconds = BASS_ChannelBytes2Seconds(m_stream, bytes) + 2.0;
  const QWORD at = BASS_ChannelSeconds2Bytes(m_stream, seconds);
  m_sync_2sec = BASS_ChannelSetSync(m_stream, BASS_SYNC_POS, at, BASS_SyncProc_2sec, this);
  log_message(5, "%s", "DownloadAndPlay2::setPlayTime2Sec");
  return m_sync_2sec != 0;
}

// Clears the fired mark together with the handle, and does so without a stream too, so that no
// state of an old stream carries over to the next.
void DownloadAndPlay2::unsetPlayTime2Sec()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  if (m_stream && m_sync_2sec) {
    BASS_ChannelRemoveSync(m_stream, m_sync_2sec);
    log_message(5, "%s", "DownloadAndPlay2::unsetPlayTime2Sec");
  }
  m_sync_2sec = 0;
  m_2sec_fired = false;
}

bool DownloadAndPlay2::isPlayTime2SecArmed()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  // After the stop the handle stays non-zero until unsetPlayTime2Sec; the fired mark is what tells
  // a sync still waiting from one that has done its work.
  return m_sync_2sec != 0 && !m_2sec_fired;
}

void CALLBACK DownloadAndPlay2::BASS_SyncProc_2sec(HSYNC, DWORD channel, DWORD, void* user)
{
  auto* self = static_cast<DownloadAndPlay2*>(user);
  // Counted before anything else is touched and released as the last access, since the destructor
  // may be waiting for zero to let the object go.
  ++self->m_syncs_running;
  {
    std::lock_guard<std::recursive_mutex> guard(self->m_bass_lock);
    BASS_ChannelStop(channel);
    self->m_2sec_fired = true;
  }
  self->log_message(5, "%s: stopped", "DownloadAndPlay2::BASS_SyncProc_2sec");
  self->UnlockSpeekKeys();
  --self->m_syncs_running;
}

// Calls the owner on BASS's thread without holding the lock. The owner must not destroy this
// object from inside the callback: the destructor would wait for a count that drops only when the
// callback returns.
void DownloadAndPlay2::reportEvent(int code)
{
  ++m_syncs_running;
  if (m_event) m_event(code, m_owner_context);
  --m_syncs_running;
}

void CALLBACK DownloadAndPlay2::BASS_SyncProc_end(HSYNC, DWORD, DWORD, void* user)
{
  static_cast<DownloadAndPlay2*>(user)->reportEvent(kEventEnd);
}

void CALLBACK DownloadAndPlay2::BASS_SyncProc_stall(HSYNC, DWORD, DWORD, void* user)
{
  static_cast<DownloadAndPlay2*>(user)->reportEvent(kEventStall);
}

void CALLBACK DownloadAndPlay2::BASS_SyncProc_slide(HSYNC, DWORD, DWORD, void*) {}

// Waits without a time limit for the chain to finish, with the key break on so that the user can
// cancel, then copies the output file. Every outcome is also announced by sound.
int DownloadAndPlay2::saveToCard()
{
  set_key_break(true);
  const int state = m_null.wait_downloader(static_cast<DWORD>(-1));
  set_key_break(false);
  if (state == eStateInterrupted) {
    AloudCancelled();
    return 0;
  }
  if (state != eStateSucceeded) {
    AloudError();
    return -1;
  }
  // Uses the file at the end of the chain, so a repacked episode is saved in its repacked form.
  const std::string source = cu_unicode_to_cp1251(m_null.output_file());
  // The name was made safe for file names when the episode was opened; nothing of the server's.
  const size_t slash = source.find_last_of("/\\");
  // Only the last path part is kept: "/Internal Card/RUNTIME/TMP/12-News.aac" goes to "/External
  // Card/Podcasts/12-News.aac".
  const std::string target = m_save_folder + "/" + (slash == std::string::npos ? source : source.substr(slash + 1));
  win_create_directory_a(m_save_folder.c_str());
  if (!source.empty() && win_copy_file_a(source.c_str(), target.c_str(), FALSE)) {
    // The episode and its name are on the card before the user hears it is saved.
    if (!io_sync_file(target) || !io_sync_folder(m_save_folder))
      sdlog_error("%s: '%s' could not be synced", "DownloadAndPlay2::saveToCard", target.c_str());
    AloudSuccessfully();
    return 1;
  }
  // Taken before the announcements, whose own system calls could replace the error code.
  const DWORD error = GetLastError();
  AloudError();
  // "Ошибка копирования файла на внешнюю карту", in Windows-1251.
  SayTextCp1251("\xce\xf8\xe8\xe1\xea\xe0 \xea\xee\xef\xe8\xf0\xee\xe2\xe0\xed\xe8\xff \xf4\xe0\xe9\xeb\xe0 "
                "\xed\xe0 \xe2\xed\xe5\xf8\xed\xfe\xfe \xea\xe0\xf0\xf2\xf3");
  SayTextCp1251(win32_error_text(error).c_str());
  return -1;
}

// Clearing m_opened makes a repeated call skip the closing and lets OpenDownloader run again.
bool DownloadAndPlay2::GetResponse(std::string* text, std::string* contentType, long* status)
{
  if (m_opened) {
    m_null.close_downloader();
    m_opened = false;
  }
  return MyBassFilterCurlSource::GetResponse(text, contentType, status);
}

// play, pause and resume all come here, but the flag allows one push until the next pop, so the
// sound channel's context stack stays balanced whatever the order of calls.
void DownloadAndPlay2::LockSpeekKeys()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  if (m_speed_keys_pushed) return;
  m_speed_keys = SoundChannelPushFlags(0, 0, "DownloadAndPlay2::LockSpeekKeys", 481, PLAYCONTEXT_NO_HANDLER, nullptr);
  m_speed_keys_pushed = true;
}

// Does nothing when no context is pushed, so the two-second stop and a later stop may both call it
// and only the first pops.
void DownloadAndPlay2::UnlockSpeekKeys()
{
  std::lock_guard<std::recursive_mutex> guard(m_bass_lock);
  if (!m_speed_keys_pushed) return;
  SoundChannelPopContext("DownloadAndPlay2::UnlockSpeekKeys", 488);
  m_speed_keys = nullptr;
  m_speed_keys_pushed = false;
}
