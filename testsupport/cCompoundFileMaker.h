// Writes compound files as Word 97-2003 saves its documents, for the Word conversion's tests,
// fuzz seeds and benchmarks: named streams in the root storage (those below 4096 bytes in the
// mini stream), version 3 (512-byte sectors) or 4 (4096-byte sectors), the sectors of all
// streams interleaved as in a file saved many times, and an allocation table that reaches past
// the header's 109 sector numbers through double-indirect sectors once the file passes about
// 7 MB (version 3). Small streams added before the document push its streams deep into the mini
// stream (past the first mini allocation sector after 128 mini sectors). It can also break the
// file as damaged documents are broken.
//
//   cCompoundFileMaker maker(3);
//   maker.addWordDocument({{u"Hello ", true}, {u"\u0410\u0411", false}}, {});
//   root.writeFile("/External Card/a.doc", maker.build());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cCompoundFileMaker {
public:
  // A run of text of the document: `eightBit` stores each unit (all below 256) in one byte.
  struct Piece {
    std::u16string text;
    bool eightBit = false;
  };

  struct DocOptions {
    bool table1 = false;      // flag 0x0200 and the table stream "1Table", else "0Table"
    bool staleTable = false;  // the other table stream too, describing other text, as fast saves leave it
    bool fastSaved = false;   // runs stored in reverse order, a formatting block (Prc) before the piece table
    uint32_t minimumSize = 0; // "WordDocument" padded with zeros after the text to at least this size
    uint16_t wIdent = 0xA5EC; // the FIB's magic number: 0xA5EC Word 97-2003, 0xA5DC Word 6 and 95
  };

  enum eDamage {
    eChainLoop,        // the last sector of the stream's chain leads back to its first
    eSectorBeyondFile, // the stream's first sector leads to a sector past the end of the file
    eTreeLoop,         // the top node of the root's tree names itself as both siblings
    eDirectoryLoop     // the directory's last sector leads back to its first (no name needed)
  };

  explicit cCompoundFileMaker(int majorVersion = 3);

  void addStream(const std::string& name, std::string bytes);
  void addStorage(const std::string& name);
  // "WordDocument" with the runs in it (a Word 97 header, the text from offset 0x600), its table
  // stream with the piece table, and the small streams and storage every Word file has.
  void addWordDocument(const std::vector<Piece>& pieces, const DocOptions& options);
  // A piece table entry as stored: its character positions and its fc (bit 30 set: 8-bit text
  // at fc / 2 in "WordDocument"; clear: 16-bit text at fc).
  struct RawPiece {
    uint32_t cpStart;
    uint32_t cpEnd;
    uint32_t fc;
  };
  // A Clx of a piece table alone, the entries written as given (damaged ones too); the first
  // entry's start is the table's first character position.
  static std::string rawClx(const std::vector<RawPiece>& pieces);
  // For piece tables written by hand: "WordDocument" with a Word 97 header, `text` from offset
  // 0x600 and zeros up to `wordSize` bytes, and "0Table" holding `clx` at offset 0x40.
  void addWordDocumentWithClx(const std::string& text, const std::string& clx, uint32_t wordSize = 0);

  // The code units of a field as Word stores it in the text: begin (19), the instruction, the
  // separator (20), the result shown, end (21).
  static std::u16string field(const std::u16string& instruction, const std::u16string& result);
  // The code units of a table row: each cell's text closed by a cell mark (7), then the row's
  // own end mark (7).
  static std::u16string tableRow(const std::vector<std::u16string>& cells);

  // Damages the stream `name` (or the directory tree) in what build() writes.
  void damage(eDamage kind, const std::string& name = "");

  // The bytes of the file.
  std::string build() const;

private:
  struct Entry {
    std::string name;
    uint8_t type = 2;
    std::string bytes;
  };
  struct Damage {
    eDamage kind;
    std::string name;
  };

  int m_majorVersion;
  std::vector<Entry> m_entries;
  std::vector<Damage> m_damage;
};
