// The books a demo device root's card carries, so that whoever tries the program hears books
// at once in the book modes and the text mode. Under "Чтение": in "Книги DAISY" one DAISY 2.02
// and one DAISY 3 book with headings and pages, a few minutes of tone each, and in
// "Аудиокниги" two talking books of three fragments, a Bookvane book and an M3U book list. In
// the folder "Документы" two short Russian plain texts, one in Windows-1251 and one in UTF-8,
// and a short story in each other format the text mode reads (DOC, DOCX, RTF, ODT, EPUB, FB2,
// HTML, DocBook XML, PDF), written as other programs write them: pandoc, a Word 97 compound
// file, cairo's PDF. The books stand in a folder that sorts after the card's music, so that the
// player, which walks the whole card in name order, starts in the music.
#pragma once

#include <string>
#include <vector>

struct sDemoBookResult {
  std::string folder;  // host folder of the book
  bool made = false;   // false: a folder of that name was there and is left as it is
  int totalMs = 0;     // length of the book's audio, when made (0 for the documents)
};

// Writes each demo book that `cardFolder` does not yet have a folder for. A book appears under
// its name only once complete, so an interrupted run leaves no half book that a later run
// would then leave alone. Throws std::runtime_error when a book cannot be written (pandoc
// missing, for one).
std::vector<sDemoBookResult> makeDemoBooks(const std::string& cardFolder);
