/*
 * Chooses the medium for a recording, moves the finished temporary file to the next numbered name
 * in a record folder, and stores it as the player's resume point. selectRecMedia copies an entry
 * of g_mediaList into media_, so the list must be enumerated before it, and it must run before
 * saveRecord, which works on media_. saveRecord goes through folder, free name, target path and
 * move in that order; a failed step returns before a resume point is written. The internal card's
 * resume point is kept in the settings under the folder's name, that of other media in the
 * database under the stored id.
 */
#include "storage/media/cRecStorage.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/file_io.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <cstdio>

namespace {


// Indexed by record folder types 0 to 3. eRecFolderNone (4) has no entry, so the index is checked
// before use.
const char* const kRecFolderMessages[] = {"MSGID_RECFOLDER_MEMO", "MSGID_RECFOLDER_VOICE", "MSGID_RECFOLDER_FM",
                                          "MSGID_RECFOLDER_LIN_IN"};

// Both ends belong to the range: 4, the whole records folder, stays 4, while 7 becomes 4 and -3
// becomes 0.
int clampRecFolderType(int value)
{
  return std::clamp(value, 0, int{eRecFolderNone});
}

// The medium's name and, for the internal card, a pause and its record folder's name.
void appendWhere(cComplexPhrase& phrase, const cMedia& medium)
{
  phrase.appendMediaName(medium.getType());
  if (medium.getType() == eMediaTypeIntCard) phrase.appendRecFolderName(medium.getRecFolderType());
}

// What the user hears when a recording could not be filed: the failure words (none when
// null), a pause when asked, and where it was meant to go.
void sayFailure(const char* msgid, bool pause, const cMedia& medium)
{
  cComplexPhrase phrase(0);
  if (msgid != nullptr) phrase.appendMessage(msgid);
  if (pause) phrase.appendPause();
  appendWhere(phrase, medium);
  phrase.flush(eSoundProfileNarrator);
}

// The user's recording stays where the recorder left it, so nothing is lost.
void keepTemporary(const std::string& tmp)
{
  sdlog_error("%s: the recording stays in '%s'", "cRecStorage::saveRecord", tmp.c_str());
}

}  // namespace

// The clamp keeps getRecMedia() within the choices selectRecMedia knows. media_ is a default
// medium of unknown type until that call.
cRecStorage::cRecStorage()
    : storage_(cDbStorageRtm::getInstance()),
      settings_(cSettingsRuntime::getInstance(true)),
      recmedia_(std::clamp(settings_->getInt("recmedia", 0), 0, 2))
{
}

int cRecStorage::sayRecMedia(int value)
{
  switch (value) {
    case 0:
    case 1: {
      const char* msgid = value == 0 ? "MSGID_INTERNAL_MEMORY" : "MSGID_CHOOSE_CARD_EXT";
      if (IsReplacedBySignal(msgid)) break;
      cComplexPhrase phrase(0);
      phrase.appendMessage(msgid);
      phrase.flush(eSoundProfileNarrator);
      break;
    }
    case 2:
      SayMessageOrSignal("MSGID_MEDIA_USB", true);
      break;
    default:
      AloudError();
      break;
  }
  return 0;
}

cMedia& cRecStorage::selectRecMedia(int choice)
{
  // Indexed by the choice; one outside 0..2 becomes eMediaTypeUnknown instead of reading past the
  // table.
  static const enMediaType kChoiceTypes[] = {eMediaTypeIntCard, eMediaTypeExtCard, eMediaTypeUsb};
  const enMediaType wanted = choice >= 0 && choice <= 2 ? kChoiceTypes[choice] : eMediaTypeUnknown;
  const cMedia* internal = nullptr;
  const cMedia* chosen = nullptr;
  // One pass looks for the wanted type and notes the internal card on the way. With choice 2 and
  // no USB disk it runs to the end, and the internal card is taken.
  for (const cMedia& medium : g_mediaList) {
    if (medium.getType() == eMediaTypeIntCard) internal = &medium;
    if (medium.getType() == wanted) {
      chosen = &medium;
      break;
    }
  }
  if (chosen == nullptr) chosen = internal;
  // The entry is copied, so a later enumeration does not change the target. With neither a match
  // nor an internal card, media_ keeps what it held.
  if (chosen != nullptr) media_ = *chosen;
  int recFolderType = 0;
  if (std::sscanf(settings_->getString("rec_folder_type", "0").c_str(), "%d", &recFolderType) != 1) recFolderType = 0;
  media_.setRecFolderType(clampRecFolderType(recFolderType));
  return media_;
}

bool cRecStorage::saveRecord(int recFolderType)
{
  media_.setRecFolderType(recFolderType);
  // Stored before filing is tried, so the folder choice is remembered even if a later step fails.
  if (media_.getType() == eMediaTypeIntCard) settings_->setInt("rec_folder_type", recFolderType, false);
  const std::string tmp = media_.getRecTmpPath();
  sdlog_message("%s: enRecordFolderType %d, tmp_rec_file: %s", "cRecStorage::saveRecord", recFolderType, tmp.c_str());

  const std::string root = media_.getRoot();
  // Something other than a folder in the way counts as a folder that cannot be made.
  if (create_dir_tree(root, false, eIoReportAll, true) < 0 || !is_directory(root)) {
    sdlog_error("%s: ForceDirectories('%s') failed", "cRecStorage::saveRecord", root.c_str());
    keepTemporary(tmp);
    sayFailure(nullptr, false, media_);
    return false;
  }
  char nextPath[520];
  if (!seek_next_filename(root.c_str(), kRecordScanTemplate, kRecordNameTemplate, false, nextPath, sizeof nextPath,
                          nullptr)) {
    sdlog_error("%s: seek_free_entry_by_template failed", "cRecStorage::saveRecord");
    keepTemporary(tmp);
    sayFailure("MSGID_REC_ERROR", true, media_);
    return false;
  }
  const std::string fileName = path_file_name(nextPath);
  const std::string target = root + "/" + fileName;
  sdlog_message("Record will be saved to '%s'", target.c_str());

  if (create_dir_tree(target, true, eIoReportAll, true) < 0) {
    sdlog_error("%s: ForceDirectories('%s',true) failed", "cRecStorage::saveRecord", target.c_str());
    // The words follow the medium: a USB disk, like any type other than the two cards, gets the
    // external file error.
    const char* msgid = media_.getType() == eMediaTypeExtCard   ? "MSGID_CARD_ERROR"
                        : media_.getType() == eMediaTypeIntCard ? "MSGID_INTCARD_ERROR"
                                                                : "MSGID_FILEERR_EXT";
    keepTemporary(tmp);
    sayFailure(msgid, false, media_);
    return false;
  }
  // Filed and announced only once the recording and its new name are on the medium.
  if (move_file_durable(tmp, target, false) != 1) {
    sdlog_error("Cannot rename/move from '%s' to '%s'", tmp.c_str(), target.c_str());
    keepTemporary(tmp);
    sayFailure("MSGID_REC_ERROR", false, media_);
    return false;
  }
  sdlog_message("File renamed/moved from '%s' to '%s'", tmp.c_str(), target.c_str());
  std::printf("File renamed/moved from '%s' to '%s'\n", tmp.c_str(), target.c_str());

  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_REC_FINISHED");
  if (media_.getType() == eMediaTypeIntCard) {
    // Offset 0 makes the player start the new recording from its beginning. The keys come from the
    // folder type set on media_ at the top.
    saveLastRecord(media_, fileName, 0);
    phrase.appendMessage("MSGID_INTERNAL_MEMORY");
    phrase.appendPause();
    // The argument is not clamped in this method, so the range is checked here; for eRecFolderNone
    // the phrase ends after the pause.
    if (recFolderType >= 0 && recFolderType < eRecFolderNone) phrase.appendMessage(kRecFolderMessages[recFolderType]);
  } else {
    const std::string folder = cMedia::recFolderName(recFolderType);
    // The path is relative to the medium. A voice recording gives the folder name, a slash and the
    // file name; without a record folder it is a slash and the file name.
    const std::string relative = folder.empty() ? "/" + fileName : path_add_slash(folder) + fileName;
    storage_->writeLastDocForCard(media_.getStoredId(), "last_played_mp3", "path", relative, 0);
    phrase.appendMediaName(media_.getType());
  }
  phrase.flush(eSoundProfileNarrator);
  media_.saveToSettings("Mp3");
  return true;
}

void cRecStorage::loadLastRecord(cMedia& medium, std::string& file, int& offsetMs)
{
  // The folder type must be set first, because the keys are built from its name. A stored 7
  // becomes 4, whose name is empty, so the keys read are " file" and " offset" with their leading
  // blank.
  medium.setRecFolderType(clampRecFolderType(settings_->getInt("last_internal_rectype", 0)));
  const std::string key = medium.getRecFolderNameUtf8();
  file = settings_->getValue(key + " file", "");
  offsetMs = settings_->getInt((key + " offset").c_str(), 0);
}

void cRecStorage::saveLastRecord(const cMedia& medium, const std::string& file, int offsetMs)
{
  const std::string key = medium.getRecFolderNameUtf8();
  settings_->setInt("last_internal_rectype", medium.getRecFolderType(), false);
  settings_->setString(key + " file", file);
  settings_->setString(key + " media", medium.getGuid());
  settings_->setInt((key + " offset").c_str(), offsetMs, false);
}
