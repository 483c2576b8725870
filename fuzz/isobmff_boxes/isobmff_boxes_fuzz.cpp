// Feeds arbitrary bytes to the box model and checks what it promises: no box computes a size
// above the one it declared; runs and indexes hold whole records; the head parse stops right
// after the index; a stream gives the tree the byte source gives; and a parsed tree written
// back parses again and writes the same bytes.
#include "fuzz/fuzz_support.h"
#include "streaming/bassfc/isobmff.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace isobmff;

namespace {

struct sWalk {
  std::vector<std::pair<Box*, uint32_t>> declared;
  bool holdsReference = false;
  std::string text;
};

void walk(Box* box, sWalk& state, const std::string& indent)
{
  state.declared.emplace_back(box, box->size());
  if (dynamic_cast<UnknownBoxRef*>(box) != nullptr) state.holdsReference = true;
  if (auto* run = dynamic_cast<BoxTRUN*>(box)) {
    const uint32_t fields = run->fieldsPerSample();
    fuzz_check(fields == 0 ? run->sampleCount() == 0 : run->sampleWords.size() == size_t(run->sampleCount()) * fields);
  }
  if (auto* index = dynamic_cast<BoxSIDX*>(box)) fuzz_check(index->referenceWords.size() % 3 == 0);
  std::ostringstream dump;
  dump << indent << std::string(box->type(), 4) << " " << box->size() << " @" << box->offset() << "\n";
  box->dump(dump, indent);
  state.text += dump.str();
  for (Box* child : box->children()) walk(child, state, indent + " ");
}

std::string writeTree(Mp4Root& root)
{
  std::ostringstream out;
  root.write(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  Mp4Root root;
  MemorySource source(data, size);
  const bool parsed = root.parse(source);
  sWalk state;
  walk(&root, state, "");

  {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Mp4Root fromStream;
    fuzz_check(fromStream.parseStream(in) == parsed);
    sWalk streamState;
    walk(&fromStream, streamState, "");
    fuzz_check(streamState.text == state.text);
  }

  {
    MemorySource head(data, size);
    Mp4Root headRoot;
    if (headRoot.parseUntilSidx(head) && !headRoot.children().empty() && headRoot.children().back()->isType("sidx")) {
      const Box* index = headRoot.children().back();
      fuzz_check(head.tell() == index->offset() - 4 + index->size());
    }
  }

  // Written sizes never exceed the declared ones (containers drop only what they could not read).
  for (size_t i = 1; i < state.declared.size(); ++i)
    fuzz_check(state.declared[i].first->computeSize() <= state.declared[i].second);

  if (parsed && !state.holdsReference) {
    const std::string first = writeTree(root);
    Mp4Root again;
    MemorySource written(first.data(), first.size());
    fuzz_check(again.parse(written));
    fuzz_check(writeTree(again) == first);
  }
  return 0;
}
