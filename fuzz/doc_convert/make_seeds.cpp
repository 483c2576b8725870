// Writes the Word conversion fuzzer's seed corpus into the folder given (run once by hand; the
// seeds are kept in corpus/): small documents as Word leaves them (8- and 16-bit pieces, fast
// saves with a stale table stream, both file versions, small and large streams) and damaged
// ones (a looping chain, a sector past the end, a looping directory tree, broken pieces, a
// file that is no compound file at all).
#include "testsupport/cCompoundFileMaker.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using Piece = cCompoundFileMaker::Piece;
using DocOptions = cCompoundFileMaker::DocOptions;

std::string g_folder;

void write(const std::string& name, const std::string& bytes)
{
  std::ofstream(g_folder + "/" + name, std::ios::binary) << bytes;
}

std::string document(const std::vector<Piece>& pieces, const DocOptions& options, int version = 3,
                     cCompoundFileMaker::eDamage damage = cCompoundFileMaker::eTreeLoop, const std::string& damaged = "-")
{
  cCompoundFileMaker maker(version);
  maker.addWordDocument(pieces, options);
  if (damaged != "-") maker.damage(damage, damaged);
  return maker.build();
}

void put32(std::string& bytes, size_t offset, uint32_t value)
{
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  g_folder = argv[1];
  const std::u16string russian = u"\u0422\u0435\u043A\u0441\u0442 \u2014 \u00AB\u0434\u0430\u00BB.\r";
  const std::vector<Piece> mixed = {{u"Title\r", true}, {russian, false}, {u"Cell\x07" u"end\r", true},
                                    {u"\u4E2D\u0401\r", false}};

  write("one_8bit_piece.doc", document({{u"Plain text of a letter.\r", true}}, {}));
  write("one_16bit_piece.doc", document({{russian, false}}, {}));
  write("fast_saved.doc", document(mixed, {.table1 = true, .staleTable = true, .fastSaved = true}));
  write("large_streams.doc", document(mixed, {.fastSaved = true, .minimumSize = 6000}));
  write("version4.doc", document(mixed, {.table1 = true}, 4));
  std::vector<Piece> many;
  for (int i = 0; i < 40; ++i) many.push_back({i % 2 == 0 ? u"even " : u"\u043D\u0435\u0447\u0451\u0442 ", i % 2 == 0});
  write("many_pieces.doc", document(many, {.fastSaved = true}));

  write("chain_loop.doc", document(mixed, {.minimumSize = 6000}, 3, cCompoundFileMaker::eChainLoop, "WordDocument"));
  write("mini_chain_loop.doc", document(mixed, {}, 3, cCompoundFileMaker::eChainLoop, "0Table"));
  write("sector_beyond.doc",
        document(mixed, {.minimumSize = 6000}, 3, cCompoundFileMaker::eSectorBeyondFile, "WordDocument"));
  write("tree_loop.doc", document(mixed, {}, 3, cCompoundFileMaker::eTreeLoop, ""));

  // A piece that ends before it starts: the second character position below the first.
  std::string backwards = document({{u"ab", true}, {u"cd", true}}, {.table1 = true});
  const size_t table = backwards.find(std::string("\x02\x1C\x00\x00\x00", 5));
  if (table != std::string::npos) put32(backwards, table + 5 + 8, 1);
  write("piece_backwards.doc", backwards);

  // Everything in a mini stream below 4096 bytes, and the root entry typed as a stream.
  std::string word(0x600, '\0');
  word[0] = '\xEC';
  word[1] = '\xA5';
  put32(word, 418, 0x40);
  put32(word, 422, 5 + 8 + 8);
  word += "Tiny";
  std::string clx = std::string("\x02\x10\x00\x00\x00", 5) + std::string(8 + 8, '\0');
  put32(clx, 9, 4);
  put32(clx, 15, 0x600 * 2 | 0x40000000);
  cCompoundFileMaker tiny;
  tiny.addStream("WordDocument", word);
  tiny.addStream("0Table", std::string(0x40, '\0') + clx);
  std::string rootAsStream = tiny.build();
  const size_t root = rootAsStream.find(std::string("R\0o\0o\0t\0", 8));
  if (root != std::string::npos) rootAsStream[root + 66] = 2;
  write("root_as_stream.doc", rootAsStream);

  write("not_compound.doc", "{\\rtf1\\ansi Not a Word file.}");
  return 0;
}
