// Feeds arbitrary bytes to LibrariesListNode::restore and checks what it promises: a text that
// restores has at least one library and no children, and writing the node again gives a text
// that restores to the same node.
#include "fuzz/fuzz_support.h"
#include "internet/nodes/LibrariesListNode.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  LibrariesListNode node("", "");
  if (!LibrariesListNode::restore(&node, text)) return 0;
  fuzz_check(!node.libraries().empty());
  fuzz_check(node.childCount() == 0);
  const std::string written = LibrariesListNode::serialize(&node);
  LibrariesListNode again("", "");
  fuzz_check(LibrariesListNode::restore(&again, written));
  fuzz_check(LibrariesListNode::serialize(&again) == written);
  fuzz_check(again.source() == node.source() && again.title() == node.title() &&
             again.spokenLabel() == node.spokenLabel());
  return 0;
}
