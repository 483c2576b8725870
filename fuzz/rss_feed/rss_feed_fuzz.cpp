// Feeds arbitrary bytes to RssFeedParse, twice with one parser. Broken invariants (a failure
// without error text, progress past the total, a second parse of the same
// text that differs) abort.
#include "internet/playlist/RssFeedParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int checkProgress(void* user, long parsed, long total)
{
  if (parsed < 0 || parsed > total || total != *static_cast<long*>(user)) std::abort();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  long total = static_cast<long>(size);
  RssFeedParser parser(checkProgress, &total);
  std::vector<RssItem> first;
  const bool parsed = RssFeedParse(parser, text, first);
  if (!parsed && parser.errorText().empty()) std::abort();
  std::vector<RssItem> second;
  if (RssFeedParse(parser, text, second) != parsed || second.size() != first.size()) std::abort();
  return 0;
}
