// Where a new recording goes and how it is filed: the recorder writes "REC.tmp" in the root
// of the chosen medium; when it is done, the file moves to the next "Запись NNNNN.mp3" of the
// record folder of its kind, the user hears where it went, and the player starts on it next.
#pragma once

#include "storage/media/cMedia.h"

#include <string>

class cDbStorageRtm;
class cSettingsRuntime;

class cRecStorage {
public:
  // Reads the chosen recording medium (`recmedia`, 0 internal, 1 SD card, 2 USB disk).
  cRecStorage();

  // Says the name of a recording medium choice while the user steps through them; 0.
  static int sayRecMedia(int value);

  // Takes the target medium of the choice from the media list the caller has enumerated,
  // falling back to the internal card, with the record folder kind of `rec_folder_type`.
  cMedia& selectRecMedia(int choice);

  // Files the finished "REC.tmp" of the target medium under the record folder kind and says
  // where it went; true when filed. On failure the temporary file stays where it was.
  bool saveRecord(int recFolderType);

  // The player's last file and offset in the internal card's record folder last played; sets
  // the medium's record folder kind to that folder.
  void loadLastRecord(cMedia& medium, std::string& file, int& offsetMs);

  // Remembers the player's file and offset in the medium's record folder (not flushed).
  void saveLastRecord(const cMedia& medium, const std::string& file, int offsetMs);

  int getRecMedia() const { return recmedia_; }
  cMedia& getMedia() { return media_; }

private:
  cDbStorageRtm* storage_;
  cSettingsRuntime* settings_;
  int recmedia_;
  cMedia media_;
};
