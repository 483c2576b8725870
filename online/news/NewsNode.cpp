/*
 * Lists the items of an RSS feed, or of a search in one, as menu entries. In search form searchUrl
 * first supplies the address to fetch. The items pass through m_items only while the children are
 * made from them.
 */
#include "online/news/NewsListNode.h"

#include "app/text/speakable_cp1251.h"
#include "online/rss/rss_feed.h"
#include "online/youtube/search_query.h"

const std::string kTagNewsNode = "NewsNode";

NewsNode::NewsNode(const std::string& title, const std::string& feedUrl, bool search, bool keyboard)
    : VoiceMenuNode(title, std::string()), m_feedUrl(feedUrl), m_search(search), m_keyboard(keyboard)
{
}

NewsNode::~NewsNode() = default;

VoiceMenuNodeKind NewsNode::nodeKind()
{
  return eNodeList;
}

void NewsNode::execute()
{
  if (m_search) {
    saySearchHint(m_title, m_keyboard);
  } else {
    InetPlayer::say(InetPlayer::instance(), m_title);
  }
}

void NewsNode::createChildren()
{
  RetailMsgLog(kTagNewsNode, "DEBUG", "NewsNode::createChildren()\r");
  std::string url = m_feedUrl;
  if (m_search) {
    url = searchUrl(m_feedUrl, m_keyboard, kTagNewsNode);
    // Without a search address nothing is fetched and the list stays without children.
    if (url.empty()) return;
  }
  fetchRssItems(url, m_items);
  for (const RssItem& item : m_items) {
    addChild(new NewsItemNode(speakable_name_cp1251(item.title), item.link, speakable_text_cp1251(item.description)));
  }
  // The children were built from the item texts, so the fetched list need not be kept beside them.
  m_items.clear();
}

void NewsNode::removeChildren()
{
  RetailMsgLog(kTagNewsNode, "DEBUG", "NewsNode::removeChildren()\r");
  deleteChildren();
  m_items.clear();
}
