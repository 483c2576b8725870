// News in the internet menu: an OPML list of news feeds (NewsListNode), one RSS feed or an RSS
// search of the catalogue (NewsNode), and one item of a feed or a text link (NewsItemNode).
// Play on an item plays audio as a podcast episode and has anything else extracted by the
// catalogue service and read aloud; its context menu saves the extracted text to the card.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "internet/nodes/TextTriple.h"
#include "internet/playlist/RssItem.h"

#include <libxml/tree.h>

#include <string>
#include <vector>

extern const std::string kTagNewsListNode;
extern const std::string kTagNewsNode;
extern const std::string kTagNewsItemNode;

class NewsListNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; `opmlUrl` an http(s) address or a local file.
  NewsListNode(const std::string& title, const std::string& opmlUrl);
  ~NewsListNode() override;

  void createChildren() override;
  void removeChildren() override;
  VoiceMenuNodeKind nodeKind() override;

  // Fills the node's outline entries from the OPML at the address (fetched, or read as a local
  // file); false when there is no document or no top-level outline.
  static bool loadOpml(NewsListNode* node, const std::string& opmlUrl);
  // The entries (title, xmlUrl, type) of the document's "/opml/body/outline" elements, each
  // empty when absent; false (entries emptied) when there are none.
  static bool parseOutlines(NewsListNode* node, xmlDocPtr document);

  const std::vector<TextTriple>& outlines() const { return m_outlines; }

private:
  std::string m_opmlUrl;
  std::vector<TextTriple> m_outlines;
};

class NewsNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; with `search` the feed address is a search that takes "?q=".
  NewsNode(const std::string& title, const std::string& feedUrl, bool search, bool keyboard);
  ~NewsNode() override;

  void createChildren() override;
  void removeChildren() override;
  // The title; in search form the search hint.
  void execute() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::string& feedUrl() const { return m_feedUrl; }
  bool search() const { return m_search; }
  bool keyboard() const { return m_keyboard; }

private:
  std::string m_feedUrl;
  bool m_search;
  bool m_keyboard;
  std::vector<RssItem> m_items;
};

class NewsItemNode : public VoiceMenuNode {
public:
  // `title` and `description` Windows-1251; `address` the item's link.
  NewsItemNode(const std::string& title, const std::string& address, const std::string& description);
  ~NewsItemNode() override;

  void execute() override;
  void contextMenu() override;
  VoiceMenuNodeKind nodeKind() override;

  std::string address() const { return m_address; }
  const std::string& description() const { return m_description; }
  // Plays the address as audio until a key ends it.
  void execute_podcast();
  // The save entry's Play handler (`node` is the NewsItemNode): the extracted text as a
  // Windows-1251 file in the news folder of the card. Returns false, so the menu closes.
  static bool saveText(int context, void* node);

private:
  std::string m_address;
  std::string m_description;
};

// The user agent the item's requests go out with: empty (the client's default) except for the
// online encyclopedia, which asks automated clients to name themselves.
std::string newsItemUserAgent(const std::string& address);
// Whether the item is audio to be played: by its content type, or by an audio extension
// anywhere in the address.
bool isNewsAudio(const std::string& contentType, const std::string& address);
