/*
 * Builds the podcast menus by turning OPML outlines into feed nodes and the items of a feed into
 * episode nodes. PodcastListNode reads its outlines from a text, a file or an address,
 * PodcastSearchNode from the answer to a query, and both pass them to addFeedNodes. Each
 * PodcastNode2 made there fetches its own feed only when its createChildren runs. removeChildren
 * deletes the nodes and the data kept beside them, so the next opening fetches afresh.
 */
#include "online/podcasts/PodcastNodes.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/speakable_cp1251.h"
#include "internet/webhelpers/web_helpers.h"
#include "online/news/NewsListNode.h"
#include "online/rss/rss_feed.h"
#include "online/youtube/search_query.h"
#include "platform/xmlext/xml_document_start.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/waits/SoundLoopThread.h"

#include <libxml/parser.h>

namespace {

const std::string kTagPodcast = "PodcastNode";
constexpr char kPodcastSoundsFolder[] = "/Internal Card/sounds";
// Up to this many items a feed builds quickly enough to need no progress sounds.
constexpr size_t kQuietItems = 20;
// The parser may not use the network and prints no errors; text it cannot parse shows only as a
// null document, which gives an empty list.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The outlines of OPML text; the news list's reader does the work.
std::vector<TextTriple> outlinesOfText(const std::string& text)
{
  // This reader never joins a menu. It only collects the outlines, which are copied out before it
  // is destroyed.
  NewsListNode reader{std::string(), std::string()};
  xmlDocPtr document = xmlReadDocument(text, nullptr, nullptr, kParseOptions);
  if (document == nullptr) return {};
  NewsListNode::parseOutlines(&reader, document);
  xmlFreeDoc(document);
  return reader.outlines();
}

std::vector<TextTriple> outlinesOfSource(const std::string& source, bool sourceIsAddress)
{
  if (!sourceIsAddress) return outlinesOfText(source);
  NewsListNode reader(std::string(), source);
  NewsListNode::loadOpml(&reader, source);
  return reader.outlines();
}

void addFeedNodes(VoiceMenuNode* parent, const std::vector<TextTriple>& outlines)
{
  for (const TextTriple& outline : outlines) {
    // An outline's first text becomes the spoken title and its second the feed address. With
    // search false that address is fetched as it stands, without asking for a query.
    parent->addChild(new PodcastNode2(speakable_name_cp1251(outline.first), outline.second, false, false));
  }
}

}  // namespace

PodcastListNode::PodcastListNode(const std::string& title, const std::string& source, bool sourceIsAddress)
    : VoiceMenuNode(title, std::string()), m_source(source), m_sourceIsAddress(sourceIsAddress)
{
}

PodcastListNode::~PodcastListNode() = default;

VoiceMenuNodeKind PodcastListNode::nodeKind()
{
  return eNodeList;
}

void PodcastListNode::createChildren()
{
  RetailMsgLog(kTagPodcast, "DEBUG", "PodcastListNode::createChildren()\r");
  m_outlines = outlinesOfSource(m_source, m_sourceIsAddress);
  addFeedNodes(this, m_outlines);
}

void PodcastListNode::removeChildren()
{
  RetailMsgLog(kTagPodcast, "DEBUG", "PodcastListNode::removeChildren()\r");
  m_outlines.clear();
  deleteChildren();
}

PodcastSearchNode::PodcastSearchNode(const std::string& title, const std::string& address, bool keyboard)
    : VoiceMenuNode(title, std::string()), m_address(address), m_keyboard(keyboard)
{
}

PodcastSearchNode::~PodcastSearchNode() = default;

VoiceMenuNodeKind PodcastSearchNode::nodeKind()
{
  return eNodePlain;
}

void PodcastSearchNode::createChildren()
{
  // Cleared before anything can fail, so an abandoned or failed search does not keep the outlines
  // of the one before.
  m_outlines.clear();
  const std::string url = searchUrl(m_address, m_keyboard, kTagPodcast);
  if (url.empty()) return;
  RetailMsgLog(kTagPodcast, "DEBUG", "url = " + url);
  std::string body;
  long status = 0;
  GetWebPageDefault(body, url, status, "");
  // Only the first 100 bytes are logged; substr accepts a shorter body, even an empty one.
  RetailMsgLog(kTagPodcast, "DEBUG", "html = " + body.substr(0, 100));
  // An error page is not OPML, so any other status leaves the list empty.
  if (status != 200) return;
  m_outlines = outlinesOfText(body);
  addFeedNodes(this, m_outlines);
}

void PodcastSearchNode::removeChildren()
{
  RetailMsgLog(kTagPodcast, "DEBUG", "PodcastSearchNode::removeChildren()");
  m_outlines.clear();
  deleteChildren();
}

PodcastNode2::PodcastNode2(const std::string& title, const std::string& feedUrl, bool search, bool keyboard)
    : VoiceMenuNode(title, std::string()), m_feedUrl(feedUrl), m_search(search), m_keyboard(keyboard)
{
}

PodcastNode2::~PodcastNode2() = default;

VoiceMenuNodeKind PodcastNode2::nodeKind()
{
  return eNodeList;
}

void PodcastNode2::createChildren()
{
  static const char kName[] = "PodcastNode2::createChildren";
  RetailMsgLog(kTagPodcast, "DEBUG", "PodcastNode2::createChildren()\r");
  // Reset ahead of the early return, so progressLoopRan speaks of this opening even when the query
  // was abandoned.
  m_progressLoopRan = false;
  std::string url = m_feedUrl;
  if (m_search) {
    url = searchUrl(m_feedUrl, m_keyboard, kTagPodcast);
    if (url.empty()) return;
  }
  fetchRssItems(url, m_items);
  const size_t count = m_items.size();
  // The loop object exists for every feed but is started only above the limit: 20 items build
  // silently, 21 start it.
  SoundLoopThread loop([](unsigned percent, unsigned total) { AloudPercent(percent, total); }, kPodcastSoundsFolder);
  if (count > kQuietItems) {
    loop.setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
    loop.start();
    m_progressLoopRan = true;
  }
  sdlog_message("%s: %u items to build\n", kName, static_cast<unsigned>(count));
  for (size_t i = 0; i < count; ++i) {
    const RssItem& item = m_items[i];
    // Counts the items already built: with 40 items the last call passes 39 of 40.
    loop.setProgress(static_cast<uint32_t>(i), static_cast<uint32_t>(count));
    sdlog_debug("Node %u..\n", static_cast<unsigned>(i));
    // The length "-1" stands for unknown: the player is then opened with length 0 and a save skips
    // its space check. The index is i + 1, so the first episode has number 1.
    addChild(new PodcastItemNode2(speakable_name_cp1251(item.title), item.enclosureUrl,
                                    speakable_text_cp1251(item.description), item.enclosureType, "-1",
                                  static_cast<int>(i + 1)));
  }
  sdlog_debug("done\n");
  // Called whether or not the loop was started, so stop has to accept both.
  loop.stop();
  // The episode nodes hold their own copies of the strings, so the feed's items are no longer
  // needed.
  m_items.clear();
}

void PodcastNode2::removeChildren()
{
  RetailMsgLog(kTagPodcast, "DEBUG", "PodcastNode2::removeChildren()\r");
  deleteChildren();
  m_items.clear();
}
