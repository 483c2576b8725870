// Feeds arbitrary bytes to the libraries list reader and checks what it promises: a list that
// reads has at least one library, makes at most one child per library and no more after a
// second opening, and its serialised form restores to the same list.
#include "fuzz/fuzz_support.h"
#include "internet/nodes/LibrariesListNode.h"
#include "internet/nodes/OPDSCatalogNode.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  xmlDocPtr document = parseCatalogXml(text);
  if (!document) return 0;
  LibrariesListNode node("libs", "");
  const bool read = LibrariesListNode::parseLibraries(&node, document);
  xmlFreeDoc(document);
  fuzz_check(read == !node.libraries().empty());
  if (!read) return 0;
  node.createChildren();
  fuzz_check(node.childCount() <= static_cast<int>(node.libraries().size()));
  const int children = node.childCount();
  node.createChildren();
  fuzz_check(node.childCount() == children);

  LibrariesListNode restored("", "");
  fuzz_check(LibrariesListNode::restore(&restored, LibrariesListNode::serialize(&node)));
  fuzz_check(restored.libraries().size() == node.libraries().size());
  for (size_t i = 0; i < node.libraries().size(); ++i) {
    fuzz_check(restored.libraries()[i].first == node.libraries()[i].first);
    fuzz_check(restored.libraries()[i].second == node.libraries()[i].second);
    fuzz_check(restored.libraries()[i].third == node.libraries()[i].third);
  }
  return 0;
}
