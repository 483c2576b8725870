/*
 * Wraps cRssSaxItems with descriptions switched on; the sink is bound to this object and
 * overwrites m_errorText with each message, so the last one stands.
 */
#include "internet/playlist/RssFeedParser.h"

RssFeedParser::RssFeedParser(RssProgressCallback progress, void* user)
    : m_reader(true, [this](const std::string& line) { m_errorText = line; }, progress, user)
{
}

RssFeedParser::~RssFeedParser() = default;

bool RssFeedParse(RssFeedParser& parser, const std::string& text, std::vector<RssItem>& items)
{
  parser.m_errorText.clear();
  return parser.m_reader.parse(text, items);
}
