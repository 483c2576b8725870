// The bookmark store of the folder-tree books (MP3 folders and recordings, text documents,
// DAISY books): one small SQLite database "~bookmarks/kvra301.2.db" beside the book's files,
// one per folder. The database is opened at the start of every operation and closed before
// it returns; between operations the store keeps only the current and the last found bookmark.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cComplexPhrase;

// The statements of a kind's bookmark seek, one per seek step.
using SeekStatements = std::array<const char*, 5>;

namespace Kompex {
class SQLiteDatabase;
class SQLiteStatement;
}  // namespace Kompex

// One file of a folder as the folder tree lists it. Names are Windows-1251, without folder.
struct cBkmFileInfo {
  std::string name;
  uint64_t size = 0;
  uint64_t dirIndex = 0;  // enumeration index within its folder
};

// Where the owning book stands; the book keeps it current and the store reads it at every
// operation (it stands for the book's current file node and the navigation stack's element).
struct cBkmPosition {
  bool hasFile = false;        // false: no current file, every database operation fails
  std::string mediumRoot;      // "/External Card", Windows-1251
  std::string mediumId;        // 32 hexadecimal digits, empty for a CD
  std::string relativePath;    // medium-relative path of the current file, "/" separated
  cBkmFileInfo file;           // the current file
  std::vector<cBkmFileInfo> folderFiles;  // the files of its folder, in the folder's order
  uint32_t fragment = 0;       // DAISY only
  uint32_t offset = 0;         // ms in audio, characters in documents
};

class cBkmMp3Doc {
public:
  // Kind "mp3", "doc" or "daisy"; `folderWide` widens counting and deleting to the folder.
  cBkmMp3Doc(const char* kind, bool folderWide, const cBkmPosition& position);
  cBkmMp3Doc(const cBkmMp3Doc& other);
  virtual ~cBkmMp3Doc();

  // Copies the current bookmark number and the scope; the database stays closed.
  virtual cBkmMp3Doc& operator=(const cBkmMp3Doc& other);

  // Bookmarks the current position; 1 set (bookmarkId() names it), 0 failure.
  int setAtPos();

  // Finds a bookmark: step 0 previous, 1 next, 2 first, 3 last, 7 by `number`. The flag skips
  // the nearest earlier one (MP3) or measures from the last found one (DAISY). 1 found.
  int seek(int step, bool flag, int64_t number);

  // Bookmarks in scope; -1 when the database cannot be opened, 0 when the query fails.
  int count();

  // Deletes the bookmarks in scope (the flag widens a per-file store); 1 also without a database.
  int deleteAllBookmarks(bool wholeFolder);

  // Deletes the current bookmark and its voice label; 0 without a current bookmark.
  int deleteLastBookmark();

  // Deletes the current bookmark (the document reader's delete); 0 without one.
  int deleteCurrent();

  // Appends the numbers of the current file's bookmarks, ascending; 1 done.
  int bkmGetIdList(std::vector<int64_t>& ids);

  // Where the current bookmark's voice label is recorded: named by the bookmark itself (its
  // file, place and number), wherever the book stands now; empty without a current bookmark.
  std::string voiceLabelPath() const;

  // Whether the current bookmark has a voice label, under its own name or the older name
  // that labels got from the position they were recorded at.
  bool hasVoiceLabel() const;

  // Deletes the voice label under either name; 1 also when there is none.
  int deleteVoiceLabel();

  // Plays the voice label to its end at the narrator rate "rate_aloud"; no key breaks it, and
  // a rate the speed keys set meanwhile is stored. 1 played, 0 no label.
  int playVoiceLabel() const;

  // Appends the voice label when one exists, else (with `sayNumber`) "MSGID_NUMBER" and the
  // bookmark's number; returns the phrase.
  cComplexPhrase& appendBookmarkName(cComplexPhrase& phrase, bool sayNumber) const;

  // The "~bookmarks" folder of the current file (device path, Windows-1251).
  std::string bookmarksFolder() const;

  int64_t bookmarkId() const { return bookmarkId_; }
  const std::string& bookmarkPath() const { return bookmarkPath_; }
  uint32_t bookmarkPos() const { return bookmarkPos_; }
  uint32_t bookmarkFragment() const { return bookmarkFragment_; }

private:
  bool _openDb();
  bool __openDb(const std::string& folder);
  bool __createTables();
  void _validateDb();
  bool moveDamagedAside(const std::string& dbPath);
  void close();
  // Prepares `select` followed by the statement of `step`; false for a step that seeks nothing.
  bool prepareSeek(const std::string& select, const SeekStatements& statements, int step);
  int _daisy_seek(int step, bool flag, int64_t number);
  int _doc_seek(int step, int64_t number);
  int _deleteCurrent_doc();
  // The current file's row id; -1 when it has none.
  int64_t fileRowId();
  // Takes a found row; false when the database holds values no bookmark can have.
  void takeSetPlace(int64_t id);
  bool takeFound(const std::string& utf8Name, int64_t id, int64_t pos, int64_t fragment,
                 bool isDaisy, const char* operation);
  std::string dbPath() const;
  std::string table(const char* suffix) const;
  // The label file named after the bookmark the way labels were named before they were tied
  // to their bookmark: by the place alone.
  std::string placeVoiceLabelPath() const;
  // The label file to play: the bookmark's own, else one under the older name; empty when
  // neither exists.
  std::string existingVoiceLabel() const;

  // The place of the current bookmark, which names its voice label; kept with the number
  // (copies and assignments take both) and empty `path` while the place is unknown.
  struct sLabelPlace {
    std::string path;  // medium-relative path of the bookmark's file
    uint32_t fragment = 0;
    uint32_t pos = 0;
  };

  std::unique_ptr<Kompex::SQLiteDatabase> pDatabase_;
  std::unique_ptr<Kompex::SQLiteStatement> pSql_;
  int64_t bookmarkId_ = 0;
  const cBkmPosition& position_;
  std::string kind_;
  bool folderWide_;
  std::string bookmarkPath_;
  uint32_t bookmarkPos_ = 0;
  uint32_t bookmarkFragment_ = 0;
  sLabelPlace labelPlace_;
  int lastOpenCode_ = 0;  // SQLite's result code of the last failed open
};
