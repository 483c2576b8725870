// Podcasts in the internet menu: a list of podcasts read from OPML (PodcastListNode), a search of
// the catalogue for podcasts (PodcastSearchNode), one feed whose items become episodes
// (PodcastNode2), and the episode that plays through the filter-chain player while it downloads,
// with stepwise rewinding and a remembered position (PodcastItemNode2).
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "internet/nodes/TextTriple.h"
#include "internet/playlist/RssItem.h"
#include "online/youtube/held_rewind.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DownloadAndPlay2;

class PodcastListNode : public VoiceMenuNode {
public:
  // `title` Windows-1251. With `sourceIsAddress` the source is an http(s) address or a device
  // path of a file; without it the source is the OPML text itself.
  PodcastListNode(const std::string& title, const std::string& source, bool sourceIsAddress);
  ~PodcastListNode() override;

  void createChildren() override;
  void removeChildren() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::vector<TextTriple>& outlines() const { return m_outlines; }

private:
  std::vector<TextTriple> m_outlines;
  std::string m_source;
  bool m_sourceIsAddress;
};

class PodcastSearchNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; `address` the search service, asked with "?q=".
  PodcastSearchNode(const std::string& title, const std::string& address, bool keyboard);
  ~PodcastSearchNode() override;

  void createChildren() override;
  void removeChildren() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::string& address() const { return m_address; }
  bool keyboard() const { return m_keyboard; }

private:
  std::vector<TextTriple> m_outlines;
  std::string m_address;
  bool m_keyboard;
};

class PodcastNode2 : public VoiceMenuNode {
public:
  // `title` Windows-1251; with `search` the feed address is a search that takes "?q=".
  PodcastNode2(const std::string& title, const std::string& feedUrl, bool search, bool keyboard);
  ~PodcastNode2() override;

  void createChildren() override;
  void removeChildren() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::string& feedUrl() const { return m_feedUrl; }
  bool search() const { return m_search; }
  bool keyboard() const { return m_keyboard; }
  // Whether the last opening ran the progress loop (large feeds only).
  bool progressLoopRan() const { return m_progressLoopRan; }

private:
  std::string m_feedUrl;
  bool m_search;
  bool m_keyboard;
  bool m_progressLoopRan = false;
  std::vector<RssItem> m_items;
};

class PodcastItemNode2 : public VoiceMenuNode {
public:
  // `title` and `description` Windows-1251; `lengthText` the enclosure's byte count as text,
  // "-1" when unknown; `index` the 1-based position in the feed.
  PodcastItemNode2(const std::string& title, const std::string& url, const std::string& description,
                   const std::string& mimeType, const std::string& lengthText, int index);
  ~PodcastItemNode2() override;

  void execute() override;
  void contextMenu() override;
  void onLeave() override;
  VoiceMenuNodeKind nodeKind() override;

  // Stops and closes the player; the resume position stays.
  void closeDlp();
  // The save entry's action: the episode's file in "/External Card/Podcasts".
  void saveAudioFile();

  const std::string& url() const { return m_url; }
  const std::string& description() const { return m_description; }
  const std::string& mimeType() const { return m_mimeType; }
  const std::string& lengthText() const { return m_lengthText; }
  int index() const { return m_index; }
  int resumePositionMs() const { return m_resumeMs; }
  // The episode time now: the player's while it has a stream, else the resume position. Asked
  // from another thread only while the node plays.
  int64_t positionMs();
  bool hasPlayer() const { return m_player != nullptr; }

private:
  bool openDownloader();
  // Closes the player after taking its answer; logs the status and type.
  void ClosePodcastDownloader(std::string* response, long* status);
  bool handleRewind(int key);
  void save_podcast(const std::string& folder);
  // Starts at the resume position and resumes; false when playback did not start (said).
  bool startPlayback();
  static bool saveFromMenu(int context, void* node);
  // Replaces the player under the lock that positionMs takes; the old one goes outside it.
  void setPlayer(std::unique_ptr<DownloadAndPlay2> player);

  std::unique_ptr<DownloadAndPlay2> m_player;
  // Held while m_player changes and while another thread reads through it.
  std::mutex m_playerLock;
  std::string m_url;
  std::string m_description;
  std::string m_mimeType;
  std::string m_lengthText;
  int m_index;
  cHeldRewind m_rewind;
  // Read by positionMs from other threads.
  std::atomic<int> m_resumeMs{0};
};
