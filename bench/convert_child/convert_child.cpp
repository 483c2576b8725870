// bench_convert_child first-sentence <source> <db>: the document converted as its extension says,
// then its first sentence read back as the reader fetches it, so the time is the reader's wait.
// bench_convert_child txt-1251 <source> <db>: a Windows-1251 text converted, nothing read back.
// Paths are device paths under $VOCAMOR_ROOT. Exits 0 when the conversion (and the read) worked.
#include "documents/front/GetDocConverter.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "platform/encdetect/encoding_detect.h"

#include <cstdio>
#include <cstring>

namespace {

int keepGoing(int, void*) { return 0; }

bool firstSentenceRead(const char* db)
{
  cSentenceDb sentences;
  if (!sentences.open(db)) return false;
  SentenceRecord first;
  const bool found = sentences.sentenceAtOffset(0, first) > 0 && !first.textUtf8.empty();
  sentences.close();
  return found;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_convert_child first-sentence|txt-1251 <source> <db>\n");
    return 2;
  }
  const char* source = argv[2];
  const char* db = argv[3];
  cDocDbNavigator navigator(0);
  if (std::strcmp(argv[1], "txt-1251") == 0)
    return navigator.convert(source, db, eWin1251, keepGoing, nullptr, eDocFormatTxt) == 0 ? 0 : 1;
  if (std::strcmp(argv[1], "first-sentence") != 0) return 2;
  if (navigator.convert(source, db, 128 + GetDocConverter(source), keepGoing, nullptr, eDocFormatNone) != 0) return 1;
  return firstSentenceRead(db) ? 0 : 1;
}
