// Plays one podcast episode from its URL while it downloads, from any time of it, and saves the
// download afterwards. The object is the first filter (the network source) of its own chain; the
// content type chooses the transforming filter between it and the pass-through filter that BASS
// reads through a user-file stream.
#pragma once

#include "streaming/MyBassFilters/MyBassFilterBase.h"
#include "streaming/MyBassFilters/MyBassFilterCurlSource.h"
#include "streaming/MyBassFilters/MyBassFilterMp3AacIndexer.h"
#include "streaming/MyBassFilters/MyBassFilterNull.h"
#include "streaming/MyBassFilters/MyBassFilteIsobmff.h"
#include "streaming/MyBassFilters/MyBassFilteTs.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// (bytes present, total bytes, context).
using DownloadAndPlay2ProgressCallback = void (*)(uint64_t present, uint64_t total, void* context);
// (code, context): 255 the stream reached its end, 254 it stalled for want of data.
using DownloadAndPlay2EventCallback = void (*)(int code, void* context);

class DownloadAndPlay2 : public MyBassFilterCurlSource {
public:
  static constexpr int kEventEnd = 255;
  static constexpr int kEventStall = 254;

  explicit DownloadAndPlay2(void* ownerContext);
  ~DownloadAndPlay2() override;

  void setLogCallback(MyBassFilterLogCallback callback);
  void setCallbacks(void* owner, DownloadAndPlay2ProgressCallback progress, DownloadAndPlay2EventCallback event);

  // True when the chain is open. `length` 0: unknown (the server is asked).
  bool OpenDownloader(uint32_t number, const std::string& name, const std::string& url, const std::string& mimeType,
                      const std::string& userAgent, const std::vector<std::string>* headerLines, uint32_t length);
  // True when a stream exists.
  bool open_bass();
  // 1 the stream is ready, 0 the Stop key was pressed, -1 failure.
  int startAt(uint32_t ms);
  BOOL play();
  // The position in milliseconds.
  int64_t pause();
  bool resume();
  // The position in milliseconds (0 without a stream).
  int64_t stop();
  bool isPlaying();
  bool isPaused();
  bool hasStream();
  // Episode time in milliseconds: the stream's position plus the start offset.
  int64_t currenTimePos();
  // Stops playback two seconds after the current position (the stop range of stepwise rewinding).
  bool setPlayTime2Sec();
  void unsetPlayTime2Sec();
  bool isPlayTime2SecArmed();
  // 1 saved, 0 cancelled, -1 failed.
  int saveToCard();
  // Closes the chain when it is open, then the source's answer.
  bool GetResponse(std::string* text, std::string* contentType, long* status);
  void LockSpeekKeys();
  void UnlockSpeekKeys();

  static void CALLBACK BASS_SyncProc_2sec(HSYNC sync, DWORD channel, DWORD data, void* user);

  // For the owner's reports and tests.
  const std::string& content_type() const { return m_content_type; }
  const std::string& save_folder() const { return m_save_folder; }
  // The episode is a plain MP4, played by the decoder from the download as it is.
  bool plain_mp4() const { return m_plain_mp4; }
  HSTREAM stream();
  MyBassFilterNull& null_filter() { return m_null; }
  MyBassFilterMp3AacIndexer& indexer_filter() { return m_indexer; }
  MyBassFilteIsobmff& isobmff_filter() { return m_isobmff; }
  MyBassFilteTs& ts_filter() { return m_ts; }

private:
  // One-time syncs set by open_bass: the end and the stall report to the event callback, the
  // slide reports nothing.
  static void CALLBACK BASS_SyncProc_end(HSYNC sync, DWORD channel, DWORD data, void* user);
  static void CALLBACK BASS_SyncProc_stall(HSYNC sync, DWORD channel, DWORD data, void* user);
  static void CALLBACK BASS_SyncProc_slide(HSYNC sync, DWORD channel, DWORD data, void* user);
  static void sourceProgress(uint64_t present, uint64_t total, void* self);
  void reportEvent(int code);
  // Whether the download that no filter transforms is a plain MP4, by its first boxes.
  bool plainMp4Download();
  // The first play of a new stream: the transcript's file line, with the time it starts at.
  void noteStreamSounds();
  // Removes the stream's syncs, so that none already queued runs, and frees it; the caller
  // holds the lock.
  void freeStream();

  MyBassFilteTs m_ts;
  MyBassFilterMp3AacIndexer m_indexer;
  MyBassFilteIsobmff m_isobmff;
  MyBassFilterNull m_null;
  MyBassFilterLogCallback m_owner_log = nullptr;
  void* m_owner_context = nullptr;
  DownloadAndPlay2ProgressCallback m_progress = nullptr;
  DownloadAndPlay2EventCallback m_event = nullptr;
  bool m_opened = false;
  HANDLE m_speed_keys = nullptr;
  bool m_speed_keys_pushed = false;
  std::recursive_mutex m_bass_lock;
  std::atomic<HSTREAM> m_stream{0};
  std::string m_save_folder;
  std::string m_content_type;
  float m_bitrate = 0;
  HSYNC m_sync_end = 0;
  HSYNC m_sync_stall = 0;
  HSYNC m_sync_slide = 0;
  HSYNC m_sync_2sec = 0;
  bool m_2sec_fired = false;
  DWORD m_activity = 0;
  std::atomic<uint32_t> m_start_offset{0};
  bool m_chain_tried = false;  // open_downloader ran on the chain, so workers may run
  std::atomic<int> m_syncs_running{0};
  bool m_plain_mp4 = false;
  uint32_t m_seek_ms = 0;  // where a new stream of a plain MP4 is positioned
  bool m_transcript_pending = false;
};
