// Word 97-2003 files for the Word converter's tests and its fuzz seeds: documents as Word leaves
// them, and damaged or foreign files, each with the error text its conversion must leave.
#pragma once

#include "testsupport/cCompoundFileMaker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace doc_word_files {

using Piece = cCompoundFileMaker::Piece;
using DocOptions = cCompoundFileMaker::DocOptions;
using RawPiece = cCompoundFileMaker::RawPiece;

constexpr uint32_t kTextStart = 0x600;  // where addWordDocumentWithClx puts the text
constexpr uint32_t kEightBit = 0x40000000;

inline std::string wordFile(const std::vector<Piece>& pieces, const DocOptions& options = {}, int version = 3)
{
  cCompoundFileMaker maker(version);
  maker.addWordDocument(pieces, options);
  return maker.build();
}

inline std::string damagedWordFile(const std::vector<Piece>& pieces, const DocOptions& options,
                                   cCompoundFileMaker::eDamage damage, const std::string& stream)
{
  cCompoundFileMaker maker(3);
  maker.addWordDocument(pieces, options);
  maker.damage(damage, stream);
  return maker.build();
}

// A document whose piece table is written by hand over `text` at kTextStart.
inline std::string handMadeFile(const std::string& text, const std::string& clx, uint32_t wordSize = 0)
{
  cCompoundFileMaker maker(3);
  maker.addWordDocumentWithClx(text, clx, wordSize);
  return maker.build();
}

inline void put16(std::string& bytes, size_t offset, uint16_t value)
{
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// The first occurrence of a stream name in the directory (its UTF-16 form); npos when absent.
inline size_t directoryName(const std::string& file, const std::string& name)
{
  std::string wide;
  for (char c : name) wide += std::string{c, '\0'};
  return file.find(wide);
}

struct sDamagedFile {
  std::string name;
  std::string bytes;
  std::string error;  // the start of the error text, before the source path
};

inline const std::vector<Piece>& sampleText()
{
  static const std::vector<Piece> pieces = {{u"Title of the letter.\r", true},
                                            {u"\u041F\u0440\u0438\u0432\u0435\u0442.\r", false}};
  return pieces;
}

// Files that no conversion may take for a document, each with its error text.
inline std::vector<sDamagedFile> damagedFiles()
{
  const std::vector<Piece>& text = sampleText();
  const DocOptions large{.minimumSize = 6000};  // "WordDocument" in regular sectors
  std::vector<sDamagedFile> files;
  const char* const invalid = "ERROR: Invalid mimetype detected in ";
  const char* const notWord = "ERROR: Not WordDocument ";
  const char* const badTable = "ERROR: bad table in WordDocument ";
  const char* const badPiece = "ERROR: bad piece in WordDocument ";

  files.push_back({"not_compound", "{\\rtf1\\ansi Not a Word file.}", invalid});
  files.push_back({"empty_file", "", invalid});
  std::string shift = wordFile(text);
  put16(shift, 30, 12);  // 4096-byte sectors in a version 3 file
  files.push_back({"v3_with_4096_sectors", shift, invalid});
  const std::string whole = wordFile(text, large);
  files.push_back({"truncated_in_header", whole.substr(0, 300), invalid});
  files.push_back({"truncated_in_mini_stream", whole.substr(0, whole.size() * 3 / 4), invalid});
  files.push_back({"truncated_by_whole_sectors", whole.substr(0, whole.size() - 700), notWord});
  // The text runs to the end of the file, whose last sector is cut short.
  const std::string toTheEnd =
      handMadeFile(std::string(6000, 't') + "\r", cCompoundFileMaker::rawClx({{0, 6001, kTextStart * 2 | kEightBit}}));
  files.push_back({"truncated_in_text", toTheEnd.substr(0, toTheEnd.size() - 300), badPiece});
  files.push_back({"fat_chain_loop", damagedWordFile(text, large, cCompoundFileMaker::eChainLoop, "WordDocument"),
                   notWord});
  files.push_back({"mini_fat_chain_loop", damagedWordFile(text, {}, cCompoundFileMaker::eChainLoop, "0Table"),
                   badTable});
  files.push_back({"directory_loop", damagedWordFile(text, {}, cCompoundFileMaker::eDirectoryLoop, ""), invalid});
  files.push_back({"tree_loop", damagedWordFile(text, {}, cCompoundFileMaker::eTreeLoop, ""), notWord});
  files.push_back({"sector_beyond_file",
                   damagedWordFile(text, large, cCompoundFileMaker::eSectorBeyondFile, "WordDocument"), notWord});

  cCompoundFileMaker lowerCase(3);
  lowerCase.addStream("worddocument", std::string(0x700, '\0'));
  lowerCase.addStream("0Table", std::string(0x100, '\0'));
  files.push_back({"name_in_lower_case", lowerCase.build(), notWord});
  files.push_back({"word6", wordFile(text, {.wIdent = 0xA5DC}), "ERROR: Unsupported Old WordDocument "});
  std::string otherTable = wordFile(text, {.table1 = true});
  const size_t table1 = directoryName(otherTable, "1Table");
  if (table1 != std::string::npos) otherTable[table1] = '2';
  files.push_back({"table_stream_missing", otherTable, badTable});

  cCompoundFileMaker shortFib(3);
  shortFib.addStream("WordDocument", std::string("\xEC\xA5") + std::string(100, '\0'));
  shortFib.addStream("0Table", std::string(0x100, '\0'));
  files.push_back({"header_too_short", shortFib.build(), badTable});
  files.push_back({"no_piece_table", handMadeFile("Text\r", ""), badTable});
  std::string longClx = cCompoundFileMaker::rawClx({{0, 5, kTextStart * 2 | kEightBit}});
  longClx[1] = '\x40';  // the piece table claims more bytes than the table stream has
  files.push_back({"piece_table_beyond_table", handMadeFile("Text\r", longClx), badTable});
  files.push_back({"piece_backwards",
                   handMadeFile("abcdef\r", cCompoundFileMaker::rawClx({{0, 4, kTextStart * 2 | kEightBit},
                                                                        {4, 2, (kTextStart + 4) * 2 | kEightBit}})),
                   badPiece});
  files.push_back({"piece_beyond_word_document",
                   handMadeFile("Text\r", cCompoundFileMaker::rawClx({{0, 5000, kTextStart * 2 | kEightBit}})),
                   badPiece});
  files.push_back(
      {"wide_piece_far_outside", handMadeFile("Text\r", cCompoundFileMaker::rawClx({{0, 5, 0x3FFFFFF0}})), badPiece});
  return files;
}

}  // namespace doc_word_files
