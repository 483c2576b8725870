// Writes the Word converter fuzzer's seed corpus into the folder given (run once by hand; the
// seeds are kept in corpus/): the converter tests' documents, as Word leaves them (8- and 16-bit
// pieces, fields with and without results, table rows, fast saves, both file versions, a text in
// the deep mini stream) and every damaged or foreign file of the tests.
#include "documents/doc/tests/doc_word_files.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace doc_word_files;

namespace {

std::string g_folder;

void write(const std::string& name, const std::string& bytes)
{
  std::ofstream(g_folder + "/" + name + ".doc", std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  g_folder = argv[1];
  const std::vector<Piece> mixed = {
      {u"Plain words. More words.\r", true},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440.\r", false},
      {cCompoundFileMaker::tableRow({u"\u0410", u"B"}) + u"\r", false},
      {u"Go to " + cCompoundFileMaker::field(u" HYPERLINK \"http://example.org\" ", u"the site") + u" now.\r", true},
      {u"A" + cCompoundFileMaker::field(u" IF " + cCompoundFileMaker::field(u" PAGE ", u"1") + u" = 1 ", u"x") + u"B.\r",
       false},
      {u"a\tb\x0B" u"c\x0C" u"d\u00A0e\x1E" u"f\x01g\x1Fh\x02i\x08.\r", false},
      {u"\x93Quoted\x94 \x96 it\x92s\x85\rLast words", true}};

  write("mixed_v3", wordFile(mixed));
  write("mixed_v4", wordFile(mixed, {.table1 = true}, 4));
  write("fast_saved", wordFile(mixed, {.table1 = true, .staleTable = true, .fastSaved = true}));
  write("regular_sectors", wordFile(mixed, {.minimumSize = 6000}));
  cCompoundFileMaker deepMini(3);
  for (int i = 0; i < 3; ++i) deepMini.addStream("Filler" + std::to_string(i), std::string(4000, 'f'));
  deepMini.addWordDocument(mixed, {});
  write("deep_mini_stream", deepMini.build());
  write("unclosed_field", wordFile({{u"Before\x13 HYPERLINK never closed\r", true}}));
  // Fields as Word keeps them: a link and a page number showing their results, a field without
  // a separator, a field nested in a result and in an instruction, an unclosed result.
  write("fields",
        wordFile({{u"\u0441\u043E\u043E\u0431\u0449\u0430\u0435\u0442 \"" +
                       cCompoundFileMaker::field(u" HYPERLINK \"http://www.interfax.ru/\" ",
                                                 u"\u0418\u043D\u0442\u0435\u0440\u0444\u0430\u043A\u0441") +
                       u"\". " + cCompoundFileMaker::field(u" PAGE ", u"3") + u"\x13 DATE \x15\r",
                   false},
                  {cCompoundFileMaker::field(u" TOC \\o ",
                                             u"Intro " + cCompoundFileMaker::field(u" PAGEREF _Toc1 ", u"5")) +
                       u"\x14\x14\x15\x15\rEnd \x13 X \x14shown\r",
                   true}}));
  std::u16string longParagraph;
  while (longParagraph.size() < 12000) longParagraph += u"word ";
  write("long_paragraph", wordFile({{longParagraph + u"\r", true}}));

  for (const sDamagedFile& file : damagedFiles()) write(file.name, file.bytes);
  return 0;
}
