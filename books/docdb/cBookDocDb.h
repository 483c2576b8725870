// The reader of the text-document mode: every document file of a medium's folder tree (TXT,
// RTF, DOC, FB2, HTML, XML, EPUB, DOCX, ODT, PDF) is one book, converted once into a sentence
// database on the internal card and read aloud by the speech synthesiser. Positions are
// character offsets into the converted text. Main thread only.
#pragma once

#include "books/folder/cBookMp3Doc.h"
#include "books/stacks/cStackMp3Doc.h"

#include <cstdint>
#include <string>

class cBookDocDb : public cBookMp3Doc {
public:
  // Navigation levels (pass_by_).
  enum eDocPassBy : int {
    ePassByMedia = 0,
    ePassByFolders = 1,
    ePassByFiles = 2,
    ePassByLoudRewind = 3,
    ePassByPages = 4,
    ePassByBookmarks = 5,
    ePassByPercent = 6,
    ePassBySentences = 7,
    ePassByParagraphs = 8,
    ePassByWords = 9,
    ePassByChars = 10,
    ePassByPhonetic = 11,
  };
  // Encoding codes of TXT files; other formats use their converter code + 128.
  static constexpr int kFirstTextEncoding = 1;
  static constexpr int kLastTextEncoding = 8;
  static constexpr int kFormatEncodingBase = 128;

  cBookDocDb();
  cBookDocDb(const cBookDocDb& other);
  cBookDocDb& operator=(const cBookDocDb&) = delete;
  ~cBookDocDb() override;

  // cBookBase
  int loadPassBy() override;
  int restorePassBy() override;
  void savePassBy() override;
  void resetPassBy() override;
  void changePassBy(int direction) override;
  void sayPassBy() override;
  bool passByNeedsAnnouncement() override;
  bool isMediaTypeSupported(int mediaType) override;
  void loadLastMedia(cMedia& out) override;
  void saveMedia() override;
  const char* lastPlayedTable() override;
  const char* noBooksMessage() override;
  void sayNoBooks() override;
  void sayModeHelp() override;
  void saveBookAndVolumePosition(const cStackElementBase* location) override;
  int loadBookForMedia(cMedia& media) override;
  int play() override;
  void goBeginFragment(int push, bool announce) override;
  void goBeginVolume(int push, bool announce) override;
  bool stepByPassBy(bool forward) override;
  int stepByFragment(bool forward) override;
  int goBookmark(int mode, int64_t number, bool push) override;
  int sayPositionInfo(int level) override;
  int sayCurrentItem(int detail) override;
  bool bookMenu(bool recent) override;
  cBookBase* clone(bool push) override;
  cBookBase& assign(const cBookBase& other) override;

  // cBookMp3Doc
  bool isSameBook(cMedia& media, const std::string& path) override;
  bool acceptsFile(const char* name, const char* fullPath) override;

  // Whether a file name is a document of this mode: not "NCC.HTML", at least 5 characters, an
  // extension of the converter table (any letter case).
  static bool isDocumentFileName(const char* name);

  // Makes sure the current document's converted database exists and is current (always
  // converts with `force`): 1 ready, 0 a key interrupted (the key stays pending), -1 failure.
  int prepareDocument(bool force);
  // Moves to a character offset of the current document; a push keeps its identity and
  // parameters on the new location.
  void goToOffset(int offset, bool push);
  // Moves to the start of page `page`: the page query's result (1 moved, 0 no such page or no
  // pages table, -1 error), with the spoken reports.
  int goToPage(int page);
  // Steps of the navigation levels: 1 moved or announced, 0 nothing (a document not converted
  // yet, stepSentence quiet at the end, stepPage when the page offset could not be read), -1 a
  // database error.
  int stepSentence(bool forward, bool quiet);
  int stepParagraph(bool forward);
  int stepPage(bool forward);
  int stepPercent(bool forward);
  // The encoding code (1..8) of the current TXT file from its first 4096 bytes; -1 when the
  // file cannot be read.
  int detectTextEncoding();
  // Moves the encoding code by `step` (0 starts at 1 from a format code), wrapping within 1..8,
  // and says it. 1.
  int stepEncoding(int step);
  // Removes the current document (or every document of its folder) with its converted
  // database, its bookmarks and, for all files, its parameter rows; pops the location. 1 all
  // gone, 0 nothing could be done, -1 a failure the file layer has spoken.
  int deleteDocumentFiles(bool allFiles);
  // Says the current folder's name, or "MSGID_ROOT_FOLDER" at the medium's root.
  int sayFolderName();

  // The document identity: MD5 over the first 64 KiB of the file followed by its size as 8
  // little-endian bytes, as 32 upper-case hexadecimal digits; false when the file cannot be
  // read.
  static bool documentIdentity(const std::string& fullPath, std::string& identity);
  // "/Internal Card/RUNTIME/CONVERTED/<identity>.db".
  static std::string convertedDbPath(const std::string& identity);
  // The converter's progress callback: 1 cancels (Stop or a joystick key pending, left
  // pending), 0 goes on.
  static int onConvertProgress(int percent, void* book);
  // The reading's progress: the sentence reached is stored every little while.
  static void onReadingProgress(int kind, int32_t offset, void* book, int reserved);

  // The context menu's actions.
  int menuDeleteBookmark();
  int menuDeleteAllBookmarks();
  int menuDeleteFile();
  int menuDeleteAllFiles();
  int menuJumpToPage();

  int passBy() const { return pass_by_; }
  void setPassBy(int level) { pass_by_ = level; }

private:
  // The converted database of the current location; empty while it has no identity.
  std::string currentConvertedPath();
  // After a deletion: the location reached back in the history when its document is still
  // there, else the medium's first document; with none left the reader has no books.
  void standOnRemainingDocument(cMedia& media);
  // Copies the identity, encoding code, converted size and fragment field of `from` into the
  // current location (after a push).
  void copyDocumentFields(const cStackElementMp3Doc& from);
  // Runs the converter with the progress sound and says the outcome: 1 converted and stored,
  // 0 cancelled, -1 failure (the partial database is deleted).
  int convertDocument(const std::string& source, const std::string& converted, int formatCode,
                      const char* converterName);

  int pass_by_ = ePassByFiles;
  // Deletions made so far: the menu tells whether one happened inside it.
  unsigned deletions_ = 0;
};
