// One video of a YouTube search: Play asks the catalogue service for the video's audio formats
// once and plays the chosen one through the AAC demultiplexer, which downloads it into a
// temporary file while it plays; the node's own key loop stops (keeping the position), winds,
// helps and opens the context menu, whose entry saves the whole audio track to the card.
#pragma once

#include "internet/catalog/sivracatalog_answer.h"
#include "internet/menu/VoiceMenuNode.h"
#include "online/youtube/held_rewind.h"
#include "streaming/Youtube/cAacDemuxer.h"
#include "sound/waits/SoundLoopThread.h"

#include <cstdint>
#include <string>

class YoutubeVideoNode : public VoiceMenuNode {
public:
  // Outcomes of GetAudioLinks.
  enum eLinkResult {
    eLinkReady = 0,
    eLinkNoVideo = 1,
    eLinkCancelled = 2,
    eLinkFailed = 3,
    eLinkNoStream = 4,
  };

  // `title` Windows-1251.
  YoutubeVideoNode(const std::string& title, const std::string& videoId, const std::string& dSign);
  ~YoutubeVideoNode() override;

  void execute() override;
  void contextMenu() override;
  // Closes the demultiplexer: the download source is given up.
  void onLeave() override;
  VoiceMenuNodeKind nodeKind() override;

  // Looks the audio format up unless one is kept (eLinkResult); speaks nothing.
  int GetAudioLinks();
  // Downloads the whole track (reusing a download under way) and copies it to
  // "/External Card/Podcasts"; speaks failures. True when the copy is there.
  bool saveAudio();
  std::string videoId() const { return m_videoId; }
  const std::string& dSign() const { return m_dSign; }
  // A rewind step for the pending key or the held joystick; true when it was one.
  bool rewind(int key);

  // The demultiplexer's callbacks; `node` is the YoutubeVideoNode.
  static void onSaveProgress(uint64_t done, uint64_t total, void* node);
  static int saveKeyCheck(void* node);

  // For tests: what playback and the lookup keep between plays.
  int64_t resumePosition() const { return m_resumeMs; }
  const YoutubeAudioFormat& format() const { return m_format; }
  const std::wstring& tempAudioPath() const { return m_tempAudioPath; }
  cAacDemuxer& demuxer() { return m_demuxer; }

private:
  // Speaks a non-zero GetAudioLinks result once.
  static void sayLinkResult(int result);
  bool openSource(AacDemuxKeyFn idle);
  // The save entry's Play handler.
  static bool saveFromMenu(int context, void* node);

  YoutubeAudioFormat m_format;
  std::wstring m_tempAudioPath;
  cAacDemuxer m_demuxer;
  int64_t m_resumeMs = 0;
  std::string m_videoId;
  std::string m_dSign;
  SoundLoopThread m_progressLoop;
  cHeldRewind m_rewind;
};
