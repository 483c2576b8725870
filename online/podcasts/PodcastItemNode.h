// The podcast episode that plays through the file-form player from its start while it
// downloads; it also plays live streams (type "stream"), whose temporary file never outlives
// playing them.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "streaming/DownloadAndPlay/DownloadAndPlay.h"

#include <string>

class PodcastItemNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; `type` a MIME type or "stream"; `lengthText` the byte count as text,
  // or empty. `extra` is kept for the creator.
  PodcastItemNode(const std::string& title, const std::string& url, const std::string& extra, const std::string& type,
                  const std::string& lengthText);
  ~PodcastItemNode() override;

  void execute() override;
  void contextMenu() override;
  // Closes the player; a stream's temporary file goes with it.
  void onLeave() override;
  VoiceMenuNodeKind nodeKind() override;

  // The save entry's action: the episode's file in "/External Card/Podcasts".
  void saveAudioFile();

  const std::string& url() const { return m_url; }
  const std::string& type() const { return m_type; }
  const std::string& lengthText() const { return m_lengthText; }
  // "/Internal Card/RUNTIME/TMP/" + the file-name-safe title.
  const std::wstring& tempFilePath() const { return m_tmpPath; }
  bool isStream() const { return m_type == "stream"; }

private:
  bool openDownloader();
  // Closes a stream and deletes its file; pauses anything else.
  void holdOrClose();
  static bool saveFromMenu(int context, void* node);
  static int breakCheck(void* node);
  static void playerEvent(int code, void* node);

  DownloadAndPlay m_player;
  bool m_open = false;
  std::wstring m_tmpPath;
  std::string m_url;
  std::string m_extra;
  std::string m_type;
  std::string m_lengthText;
};
