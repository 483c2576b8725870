// The one SAX pass that both RSS readers make: per "item" element its title, link, enclosure
// attributes and, when asked, its description, elements matched by local name whatever their
// namespace, only the predefined XML entities known, nothing fetched.
#pragma once

#include "internet/playlist/RssItem.h"

#include <libxml/parser.h>

#include <functional>
#include <string>
#include <vector>

// Told (bytes parsed so far, total bytes) as the parse goes on; a negative result abandons it.
using RssProgressCallback = int (*)(void* user, long parsed, long total);

class cRssSaxItems {
public:
  // Where libxml2's messages and the failure line go, one line each without a line feed.
  using ErrorSink = std::function<void(const std::string& line)>;

  cRssSaxItems(bool descriptions, ErrorSink onError, RssProgressCallback progress = nullptr,
               void* progressUser = nullptr);
  cRssSaxItems(const cRssSaxItems&) = delete;
  cRssSaxItems& operator=(const cRssSaxItems&) = delete;

  // Empties `items` and appends one item per completed "item" element in document order;
  // white space and byte-order marks before the document are passed over. False when the
  // parse failed; the items completed before the failure stay.
  bool parse(const std::string& text, std::vector<RssItem>& items);

private:
  friend struct cRssSaxCallbacks;

  xmlSAXHandler m_handler;
  bool m_descriptions;
  ErrorSink m_onError;
  RssProgressCallback m_progress;
  void* m_progressUser;
  bool m_inItem = false;
  bool m_inTitle = false;
  bool m_inLink = false;
  bool m_inDescription = false;
  RssItem m_current;
  std::vector<RssItem>* m_items = nullptr;
  size_t m_lead = 0;  // bytes before the document, passed over
};
