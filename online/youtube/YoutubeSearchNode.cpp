/*
 * Turns one search query into a list of video nodes. createChildren asks for the query, sends it
 * to the search address and adds a YoutubeVideoNode for each result the answer yields. An empty
 * query or a status other than 200 leaves the node without children. Nothing of an answer is kept
 * besides the children, so filling the node again after removeChildren asks for a new query.
 */
#include "online/youtube/YoutubeSearchNode.h"

#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "online/youtube/YoutubeVideoNode.h"
#include "online/youtube/search_query.h"
#include "online/youtube/youtube_search_answer.h"

const std::string kTagYoutubeSearchNode = "YoutubeSearchNode";

YoutubeSearchNode::YoutubeSearchNode(const std::string& title, const std::string& searchUrl, bool keyboard)
    : VoiceMenuNode(title, std::string()), m_searchUrl(searchUrl), m_keyboard(keyboard)
{
}

YoutubeSearchNode::~YoutubeSearchNode() = default;

VoiceMenuNodeKind YoutubeSearchNode::nodeKind()
{
  return eNodeList;
}

void YoutubeSearchNode::execute()
{
  saySearchHint(m_title, m_keyboard);
}

void YoutubeSearchNode::createChildren()
{
  const std::string query = readSearchQuery(m_keyboard);
  if (query.empty()) return;
  // The query is escaped since a space or an ampersand in it would break the q parameter. "?q=" is
  // appended as it stands, so m_searchUrl must carry no query part of its own.
  const std::string url = m_searchUrl + "?q=" + curlEscapeString(query);
  RetailMsgLog(kTagYoutubeSearchNode, "DEBUG", "input_text = " + iconv_utf8_to_cp1251(query));
  RetailMsgLog(kTagYoutubeSearchNode, "DEBUG", "url = " + url);
  std::string body;
  long status = 0;
  GetWebPageDefault(body, url, status, "");
  RetailMsgLog(kTagYoutubeSearchNode, "DEBUG", "html = " + body);
  // status starts at 0, so a request that sets no status ends here too.
  if (status != 200) return;
  // An answer that is no XML document lists nothing, like any other answer without videos.
  for (const YoutubeSearchResult& video : parseYoutubeSearchAnswer(body)) {
    addChild(new YoutubeVideoNode(speakable_name_cp1251(video.title), video.videoId, video.dSign));
  }
}

void YoutubeSearchNode::removeChildren()
{
  RetailMsgLog(kTagYoutubeSearchNode, "DEBUG", "YoutubeSearchNode::removeChildren()");
  deleteChildren();
}
