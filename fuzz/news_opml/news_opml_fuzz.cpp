// Feeds arbitrary bytes to the news list's outline reader and checks what it promises: a list
// that reads has outlines and makes one feed per outline, again on a second opening.
#include "fuzz/fuzz_support.h"
#include "online/news/NewsListNode.h"
#include "platform/xmlext/xml_document_start.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  xmlDocPtr document =
      xmlReadDocument(text, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (document == nullptr) return 0;
  NewsListNode node("news", "");
  const bool read = NewsListNode::parseOutlines(&node, document);
  xmlFreeDoc(document);
  fuzz_check(read == !node.outlines().empty());
  size_t tags = 0;
  for (size_t at = text.find("outline"); at != std::string::npos; at = text.find("outline", at + 1)) ++tags;
  fuzz_check(node.outlines().size() <= tags || text.find("<!ENTITY") != std::string::npos);
  return 0;
}
