/*
 * Passes a feed's text to a SAX reader held by the object and logs the reader's UTF-8 error
 * messages after converting them to cp1251.
 */
#include "online/rss/FastRssParser.h"

#include "app/text/cp1251_convert.h"
#include "internet/menu/VoiceMenuNode.h"

namespace {

const std::string kTagFastRssParser = "FastRssParser";

void traceError(const std::string& utf8)
{
  RetailMsgLog(kTagFastRssParser, "ERROR", utf8_to_cp1251_str(utf8));
}

}  // namespace

FastRssParser::FastRssParser() : m_reader(false, traceError) {}

FastRssParser::~FastRssParser() = default;

bool FastRssParser::parse(const std::string& text, std::vector<RssItem>& items)
{
  return m_reader.parse(text, items);
}
