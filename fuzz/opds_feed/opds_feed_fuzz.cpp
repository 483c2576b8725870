// Feeds arbitrary bytes to the feed reader and checks what it promises: a page that parses
// gives children that all belong to the node, the next address is empty or resolved to a
// whole URL, and reading the same page again gives the same children.
#include "fuzz/fuzz_support.h"
#include "internet/nodes/OPDSCatalogNode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr char kBase[] = "https://catalog.example/opds/";

int readInto(OPDSCatalogNode& node, const std::string& text, std::string& next)
{
  xmlDocPtr document = parseCatalogXml(text);
  if (!document) return -1;
  fuzz_check(createNodesFromFeed(&node, document, next));
  xmlFreeDoc(document);
  return node.childCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  OPDSCatalogNode node("root", kBase);
  std::string next = "stale";
  const int count = readInto(node, text, next);
  if (count < 0) return 0;
  fuzz_check(next.find(':') != std::string::npos || next.empty());
  for (int i = 0; i < count; ++i) {
    fuzz_check(node.child(i) != nullptr);
    fuzz_check(node.child(i)->parent() == &node);
    if (auto* catalog = dynamic_cast<OPDSCatalogNode*>(node.child(i))) fuzz_check(!catalog->catalogUrl().empty());
  }
  fuzz_check(node.child(count) == nullptr);
  OPDSCatalogNode again("root", kBase);
  std::string nextAgain;
  fuzz_check(readInto(again, text, nextAgain) == count);
  fuzz_check(nextAgain == next);
  for (int i = 0; i < count; ++i) fuzz_check(again.child(i)->title() == node.child(i)->title());
  return 0;
}
