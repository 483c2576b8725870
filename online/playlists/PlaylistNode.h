// One list the user brought into the internet menu: a stored M3U or PLS playlist, an OPML list
// of feeds or an RSS feed. Opening it builds its entries from the content, fetching an RSS or
// OPML text first when the node has none.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "internet/playlist/RssItem.h"

#include <memory>
#include <string>
#include <vector>

class SoundLoopThread;

// The announcement of a feed long enough for the progress loop (UTF-8).
extern const char kRssListCreationText[];

class PlaylistNode : public VoiceMenuNode {
public:
  // `title` UTF-8 (held as Windows-1251); `guid` empty for a node made from an OPML outline;
  // `type` "rss", "opml", "pls" or "m3u" (any other builds nothing); `source` the feed's or
  // list's address, or the stored playlist's original file.
  PlaylistNode(const std::string& title, const std::string& guid, const std::string& content,
               const std::string& type, const std::string& source);
  ~PlaylistNode() override;

  void createChildren() override;
  void removeChildren() override;
  void execute() override;
  // Only a stored playlist (one with a guid) offers its deletion.
  void contextMenu() override;
  bool isRemoved() override;
  VoiceMenuNodeKind nodeKind() override;
  // Non-zero (and the cancel flag) when a breaking key is pending while the feed is read.
  int onProgress(int done, int total) override;

  // The Play handler of the delete action (`node` is the PlaylistNode): true keeps the menu.
  static bool deletePlaylist(int context, void* node);

  const std::string& guid() const { return m_guid; }
  const std::string& type() const { return m_type; }
  const std::string& content() const { return m_content; }
  const std::string& source() const { return m_source; }

private:
  // False when the fetch failed (already spoken); the content is then empty.
  bool fetchContent();
  void buildOpml();
  void buildRss();
  void buildPls();
  void buildM3u();
  void makeRssChildren();

  bool m_removed = false;
  bool m_cancelled = false;
  std::unique_ptr<SoundLoopThread> m_soundLoop;
  std::string m_content;
  std::string m_source;
  std::string m_type;
  std::string m_guid;
  std::vector<RssItem> m_items;
};
