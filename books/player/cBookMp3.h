// The reader of the player mode: audio files and M3U playlists of a medium's folder tree, file
// by file or folder by folder, and on the internal card the device's own recordings, one record
// folder at a time, with the recording editor (selection, cut, insert, continuation, extract,
// undo, deletion and export). Main thread only.
#pragma once

#include "books/folder/cBookMp3Doc.h"
#include "books/stacks/cStackMp3Doc.h"

#include <cstdint>
#include <string>
#include <vector>

struct MenuElement;

class cBookMp3 : public cBookMp3Doc {
public:
  // Navigation levels (pass_by_), stored in "mp3_pass_by".
  enum eMp3PassBy : int {
    ePassByMedia = 0,
    ePassByFolders = 1,
    ePassByFiles = 2,
    ePassByLoudRewind = 3,
    ePassByBookmarks = 4,
  };
  // Directions of next_rec_folder.
  enum eRecFolderStep : int {
    eRecFolderPrevious = 0,
    eRecFolderNext = 1,
    eRecFolderFirst = 2,
    eRecFolderLast = 3,
  };
  static constexpr unsigned kNoSelectionBegin = 0;
  static constexpr unsigned kNoSelectionEnd = 0xFFFFFFFFu;

  cBookMp3();
  // A copy carries the folder base and the level only: no selection, no known length.
  cBookMp3(const cBookMp3& other);
  cBookMp3& operator=(const cBookMp3&) = delete;
  ~cBookMp3() override;

  // cBookBase
  int loadPassBy() override;
  int restorePassBy() override;
  void saveBookAndVolumePosition(const cStackElementBase* location) override;
  void changePassBy(int direction) override;
  void resetPassBy() override;
  void loadLastMedia(cMedia& out) override;
  void saveMedia() override;
  void savePassBy() override;
  int loadBookForMedia(cMedia& media) override;
  int play() override;
  void goBeginFragment(int push, bool announce) override;
  void goBeginVolume(int push, bool announce) override;
  void sayPassBy() override;
  int sayPositionInfo(int level) override;
  int sayCurrentItem(int detail) override;
  bool stepByPassBy(bool forward) override;
  int stepByFragment(bool forward) override;
  void sayNoBooks() override;
  const char* noBooksMessage() override;
  bool isMediaTypeSupported(int mediaType) override;
  bool getAbsolutePlaypos(int* posMs, int* totalMs) override;
  bool setAbsolutePlaypos(int posMs, int flag) override;
  const char* lastPlayedTable() override;
  bool bookMenu(bool recent) override;
  cBookBase* clone(bool push) override;
  cBookBase& assign(const cBookBase& other) override;
  void sayModeHelp() override;

  // cBookMp3Doc
  bool isSameBook(cMedia& media, const std::string& path) override;
  bool acceptsFile(const char* name, const char* fullPath) override;

  // The top location's medium root, relative path, and the current file's full path.
  std::string getRootPath();
  std::string getRelativePath();
  std::string getFullPath();

  // Switches the internal card's medium to another record folder (eRecFolderStep) and builds
  // its tree; false when the tree cannot be built.
  bool next_rec_folder(int direction);
  // The player's stored last file and offset on `medium`; on the internal card this also picks
  // the record folder last played.
  bool loadLastPosition(cMedia& medium, std::string& path, int& offsetMs);

  // Whether `name` is a file the player offers: a playlist that loads with at least one entry
  // ("*.m3u*"), or a playable audio extension.
  static bool isPlayerFile(const char* name, const char* fullPath);

  // The context menu's items for the current file, in their order; `recent` while the
  // bookmark window is open.
  std::vector<MenuElement*> menuItems(bool recent);

  // The recording editor. Each returns true on success and says what the user must hear.
  // Without a selection hasSelection says "MSGID_NO_SELECTION".
  bool hasSelection();
  void clearSelection();
  bool setSelectionBegin();
  bool setSelectionEnd();
  bool deleteSelection();
  bool replaceSelection();
  bool insertRecording();
  bool selectionRecordAtEnd();
  bool exportRange();
  bool undoEdit();
  bool deleteRecord();
  bool deleteAllRecords();
  bool exportOne();
  bool exportAll();
  // Whether the current recording has a backup that the editor made and may restore.
  bool hasEditBackup();

  // Moves the current recording F to its backup (an old backup of the editor's own is
  // replaced); false when F could not be moved or a ".bak" not made by the editor is in the way.
  bool makeBackup(std::string& backup, std::string& file);
  // Puts the backup back in place of F, removing the temporary recording.
  bool restoreBackup();
  // Removes a temporary recording left over; false when it could not be removed.
  static bool prepareTempRecording(std::string& path);
  // The message, then the time as hours, minutes and seconds (zero seconds for 0).
  static void sayTimeLabel(const char* msgid, unsigned ms);
  // "MSGID_FILENUMBER" and the number of a "Запись NNNNN" name; other names say nothing.
  static void sayRecordNumber(const std::string& path);
  // The backup name beside a recording: its extension replaced by ".bak".
  static std::string backupPathOf(const std::string& path);
  // Whether `path` is a file that begins with the device's recording header (a backup the
  // editor made); a user's own ".bak" is never touched.
  static bool isEditorBackup(const std::string& path);

  int passBy() const { return pass_by_; }
  void setPassBy(int level) { pass_by_ = level; }
  unsigned selectionBegin() const { return sel_begin_ms_; }
  unsigned selectionEnd() const { return sel_end_ms_; }
  int durationMs() const { return duration_ms_; }

  // The temporary recording of the edits, on the internal card whatever the medium.
  static constexpr const char* kTempRecording = "/Internal Card/RUNTIME/RECORDS/tmp.mp3";

private:
  // The offset of the top location, as the selection and the edits count it.
  unsigned currentOffsetMs();
  // Records a new piece in F's format and writes F [0, begin) + piece + F [end, ...) as the
  // new F; the shared steps of replaceSelection and insertRecording.
  bool recordIntoRange(float beginSeconds, float endSeconds, bool clearsSelection);
  // Gives an edit's finished output F's place, F becoming its backup; false (F as it was) when
  // that could not be done.
  bool replaceWithEdited(const std::string& edited);
  // The selection as seconds for the MP3 editing functions (the end capped at one day).
  float selectionBeginSeconds() const;
  float selectionEndSeconds() const;

  int pass_by_ = ePassByFolders;
  unsigned sel_begin_ms_ = kNoSelectionBegin;
  unsigned sel_end_ms_ = kNoSelectionEnd;
  int duration_ms_ = 0;
};
