/*
 * Plays audio files and playlists on top of the folder reader, deciding which files count as
 * books, which places belong to one book and where positions are kept. The current location holds
 * medium, path and offset, and the methods read it through currentLocation and change it through
 * setLocation, which either pushes a new entry or overwrites. The current file points into the
 * tree under root_ and has to be moved together with that location. Last positions go to the
 * record storage for the internal card and to the database, keyed by the medium's GUID, for other
 * media.
 */
#include "books/player/cBookMp3.h"

#include "app/keyboard/cPlayerEvents.h"
#include "app/manual/cHelpPlayer.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/text_case.h"
#include "internet/playlist/M3uPlaylist.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cMedia.h"
#include "storage/media/cRecStorage.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLastPlayedTable = "last_played_mp3";
constexpr const char* kMediaPrefix = "Mp3";
constexpr const char* kNoBooks = "MSGID_AUDIOFILE_NF";
constexpr const char* kPassBySetting = "mp3_pass_by";

// Announcement kinds of the moves to a file's or the medium's beginning.
constexpr int kAnnFileBegin = 72;
constexpr int kAnnFirstFileOfFirstFolder = 74;

// Offsets below this restart the file on resume; longer ones resume a second earlier.
constexpr int kResumeThresholdMs = 20000;
constexpr int kResumeStepBackMs = 1000;

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

// The part of `name` from its last ".", empty when there is none or a "/" comes after it.
std::string extensionOf(const char* name)
{
  // The dot stays in the result: "a.mp3" gives ".mp3", while "v1.2/track" gives an empty string
  // because its last dot belongs to the folder.
  const char* dot = std::strrchr(name, '.');
  const char* slash = std::strrchr(name, '/');
  if (!dot || (slash && slash > dot)) return {};
  return dot;
}

// Where the folder part of a relative path ends: the last "/" or "\".
size_t folderEnd(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

cBookMp3::cBookMp3() : cBookMp3Doc("mp3", 1) {}

// Written out by hand, so a field added to this class has to be copied here and in assign too, or
// copies start with its default.
cBookMp3::cBookMp3(const cBookMp3& other) : cBookMp3Doc(other), pass_by_(other.pass_by_) {}

cBookMp3::~cBookMp3() = default;

cBookBase* cBookMp3::clone(bool push)
{
  auto* copy = new cBookMp3(*this);
  placeCopyAtCurrent(*copy, push);
  return copy;
}

cBookBase& cBookMp3::assign(const cBookBase& other)
{
  const auto& source = static_cast<const cBookMp3&>(other);
  // Returning early keeps assignFolderBase from replacing this reader's tree while reading from
  // that same tree.
  if (&source == this) return *this;
  assignFolderBase(source);
  pass_by_ = source.pass_by_;
  return *this;
}

int cBookMp3::loadPassBy()
{
  // A stored number outside the enum's range is moved to the nearer end. The braces turn the enum
  // values into int, since std::clamp needs all three arguments to be of one type.
  pass_by_ = std::clamp(settings().getInt(kPassBySetting, ePassByFolders), int{ePassByMedia}, int{ePassByBookmarks});
  return pass_by_;
}

int cBookMp3::restorePassBy() { return loadPassBy(); }

void cBookMp3::savePassBy() { settings().setInt(kPassBySetting, pass_by_, false); }

// Changes only the value in memory; the stored setting stays until savePassBy, and restorePassBy
// brings it back.
void cBookMp3::resetPassBy() { pass_by_ = ePassByMedia; }

void cBookMp3::loadLastMedia(cMedia& out) { out.loadFromSettings(kMediaPrefix); }

void cBookMp3::saveMedia() { currentLocation()->m_media.saveToSettings(kMediaPrefix); }

const char* cBookMp3::lastPlayedTable() { return kLastPlayedTable; }

const char* cBookMp3::noBooksMessage() { return kNoBooks; }

bool cBookMp3::isMediaTypeSupported(int mediaType)
{
  // The check relies on the order of the enum: a type added between these two would be accepted
  // without a change here.
  return mediaType >= eMediaTypeExtCard && mediaType <= eMediaTypeIntCard;
}

void cBookMp3::sayModeHelp()
{
  const bool internal = currentLocation()->m_media.getType() == eMediaTypeIntCard;
  PlayLoudHelp(internal ? "HLPID_PLAYER_MODE_INTERNAL" : "HLPID_PLAYER_MODE_EXTERNAL");
}

bool cBookMp3::isPlayerFile(const char* name, const char* fullPath)
{
  const std::string extension = extensionOf(name);
  // Comparing three characters takes in both ".m3u" and ".m3u8", but not ".mp3". A playlist counts
  // only if it loads and has at least one entry, so the filter reads the file itself, and a failed
  // one is not tried as audio.
  if (extension.size() >= 3 && equals_nocase(extension.substr(0, 3).c_str(), ".m3")) {
    M3uPlaylist playlist;
    return M3uPlaylist::load(playlist, fullPath, 0, nullptr, eM3uAcceptAll, 0) && !playlist.entries.empty();
  }
  return is_playable_file(name);
}

bool cBookMp3::acceptsFile(const char* name, const char* fullPath) { return isPlayerFile(name, fullPath); }

bool cBookMp3::isSameBook(cMedia& media, const std::string& path)
{
  const cStackElementMp3Doc& top = *currentLocation();
  if (media.getGuid() != top.m_media.getGuid()) return false;
  // Equal positions of the last separator are a quick first test before the folder text is
  // compared. "A/a1.mp3" and "A/a2.mp3" both end at 1 with "A", so they are one book. Files in the
  // root have no separator, and each is a book of its own.
  const size_t given = folderEnd(path);
  if (given != folderEnd(top.path_)) return false;
  if (given == std::string::npos) return path == top.path_;
  return path.compare(0, given, top.path_, 0, given) == 0;
}

void cBookMp3::saveBookAndVolumePosition(const cStackElementBase* location)
{
  const auto* place = location ? static_cast<const cStackElementMp3Doc*>(location) : currentLocation();
  // An offset of 19999 is saved as 0 and 65000 as 64000. Negative markers also become 0, so the
  // cast to unsigned below cannot turn them into huge values.
  const int offset = place->offset_ < kResumeThresholdMs ? 0 : place->offset_ - kResumeStepBackMs;
  if (place->m_media.getType() == eMediaTypeIntCard) {
    cRecStorage().saveLastRecord(place->m_media, place->path_, offset);
    return;
  }
  cDbStorageRtm::getInstance()->writeLastDocForCard(place->m_media.getGuid(), kLastPlayedTable, "path", place->path_,
                                                    static_cast<unsigned>(offset));
}

bool cBookMp3::loadLastPosition(cMedia& medium, std::string& path, int& offsetMs)
{
  if (medium.getType() == eMediaTypeIntCard) {
    cRecStorage().loadLastRecord(medium, path, offsetMs);
    // The internal card reports true whatever loadLastRecord found, so the caller has to check the
    // path itself.
    return true;
  }
  unsigned offset = 0;
  const bool found =
      cDbStorageRtm::getInstance()->readLastDocForCard(medium.getGuid(), kLastPlayedTable, "path", path, offset);
  // The database value is unsigned, so it is capped first: 3000000000 becomes 2147483647 instead
  // of turning negative in the cast.
  offsetMs = static_cast<int>(std::min<unsigned>(offset, INT32_MAX));
  return found;
}

void cBookMp3::goBeginFragment(int push, bool announceIt)
{
  setLocation(nullptr, nullptr, 0, push != 0);
  if (announceIt) announce(kAnnFileBegin, 5, 5, nav_mode_ ? 5 : 2, nav_mode_ ? 5 : 0);
}

void cBookMp3::goBeginVolume(int push, bool announceIt)
{
  // This must come before setLocation, because a null argument saves the current location, which
  // would by then be the beginning. It is skipped while navigating, when that location is not
  // being played.
  if (!nav_mode_ && !nofiles_) saveBookAndVolumePosition(nullptr);
  cSfFile* first = root_ ? root_->getFirstFile(treeFileFilter, treeFolderFilter, this) : nullptr;
  // Without a tree or a book file nothing moves, and the current file and location stay as they
  // were.
  if (!first) return;
  current_file_ = first;
  const std::string path = first->getRelativePath();
  setLocation(nullptr, &path, 0, push != 0);
  // The names are derived from the current place, so they are refreshed after the move and before
  // the announcement that may speak them.
  updateNames();
  if (announceIt) announce(kAnnFirstFileOfFirstFolder, 5, 5, nav_mode_ ? 5 : 2, nav_mode_ ? 5 : 0);
}

bool cBookMp3::getAbsolutePlaypos(int* posMs, int* totalMs)
{
  // A duration of 0 means that none is known. The outputs are then left untouched, so callers must
  // look at the result first.
  if (duration_ms_ == 0) return false;
  if (posMs) *posMs = currentLocation()->offset_;
  if (totalMs) *totalMs = duration_ms_;
  return true;
}

bool cBookMp3::setAbsolutePlaypos(int posMs, int flag)
{
  if (duration_ms_ == 0) return false;
  // The position is stored as given, without a check against the duration. A nonzero flag pushes
  // it as a new history entry, and 0 overwrites the current one.
  setLocation(nullptr, nullptr, posMs, flag != 0);
  return true;
}

std::string cBookMp3::getRootPath() { return currentLocation()->m_media.getRoot(); }

// Taken from the location and not from current_file_, so it gives a path even when the tree holds
// no such file.
std::string cBookMp3::getRelativePath() { return currentLocation()->path_; }

std::string cBookMp3::getFullPath()
{
  std::string full;
  return currentLocation()->fullPath(full);
}
