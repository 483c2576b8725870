/*
 * Supplies the parts of the folder reader that differ for text documents: the navigation level and
 * its persistence, the test of which files count as books, the storing of positions, and moves to
 * a beginning or a bookmark. The level lives in pass_by_, which is loaded from and saved to the
 * settings and picks the message to speak. A document is known by a digest of its content, and
 * that digest also names its converted database. Moves work on the current location of the shared
 * history stack, so code that pushes a location must carry the document's fields over.
 */
#include "books/docdb/cBookDocDb.h"

#include "app/log/sdlog.h"
#include "app/manual/cHelpPlayer.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/text_case.h"
#include "app/utils/guid.h"
#include "app/win32any/file_digest.h"
#include "documents/front/GetDocConverter.h"
#include "sound/messages/playmsg.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/path_utils.h"

#include <array>
#include <cstring>

namespace {

constexpr const char* kLastPlayedTable = "last_played_doc";
constexpr const char* kMediaPrefix = "Docs";
constexpr const char* kNoBooks = "MSGID_NO_TEXT_FILES";
constexpr const char* kPassBySetting = "doc_pass_by";
constexpr const char* kConvertedFolder = "/Internal Card/RUNTIME/CONVERTED/";

// Indexed directly by pass_by_, so the order must match eDocPassBy: 12 entries for levels 0 to 11.
const char* const kPassByMessages[] = {
    "MSGID_CHOOSE_CARD",       "MSGID_PASS_BY_FOLDERS",   "MSGID_PASS_BY_FILES",     "MSGID_LOUDREWIND",
    "MSGID_PASS_BY_PAGES",     "MSGID_PASS_BY_BOOKMARKS", "MSGID_PASS_BY_PERCENT",   "MSGID_PASS_BY_SENTENCES",
    "MSGID_PASS_BY_PARAGRAPH", "MSGID_PASS_BY_WORDS",     "MSGID_PASS_BY_CHARS",     "MSGID_PASS_BY_PHONETIC",
};

// Announcement kinds of the moves to a document's or the medium's beginning.
constexpr int kAnnFileBegin = 72;
constexpr int kAnnFirstFileOfFirstFolder = 74;

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

}  // namespace

cBookDocDb::cBookDocDb() : cBookMp3Doc("doc", 0) {}

// Besides the base part only the level is copied; the deletion count of the copy starts again at
// 0.
cBookDocDb::cBookDocDb(const cBookDocDb& other) : cBookMp3Doc(other), pass_by_(other.pass_by_) {}

cBookDocDb::~cBookDocDb() = default;

cBookBase* cBookDocDb::clone(bool push)
{
  auto* copy = new cBookDocDb(*this);
  placeCopyAtCurrent(*copy, push);
  return copy;
}

// The cast is unchecked, so the caller must pass another cBookDocDb.
cBookBase& cBookDocDb::assign(const cBookBase& other)
{
  const auto& source = static_cast<const cBookDocDb&>(other);
  if (&source == this) return *this;
  assignFolderBase(source);
  pass_by_ = source.pass_by_;
  return *this;
}

int cBookDocDb::loadPassBy()
{
  const int stored = settings().getInt(kPassBySetting, ePassByFiles);
  // Keeps the level within folders..phonetic: a stored 15 becomes 11, and a stored 0 becomes 1, so
  // the media level set by resetPassBy does not survive saving and loading. The caller gets the
  // stored number as it was before this clamping.
  pass_by_ = stored > ePassByPhonetic ? ePassByPhonetic : (stored <= ePassByMedia ? ePassByFolders : stored);
  return stored;
}

int cBookDocDb::restorePassBy() { return loadPassBy(); }

void cBookDocDb::savePassBy() { settings().setInt(kPassBySetting, pass_by_, false); }

void cBookDocDb::resetPassBy() { pass_by_ = ePassByMedia; }

void cBookDocDb::sayPassBy()
{
  // setPassBy takes any number, so the range is checked before it indexes the message table.
  if (pass_by_ < ePassByMedia || pass_by_ > ePassByPhonetic) return;
  SayMessageOrSignal(kPassByMessages[pass_by_], true);
}

bool cBookDocDb::passByNeedsAnnouncement() { return pass_by_ >= ePassByWords && pass_by_ <= ePassByPhonetic; }

bool cBookDocDb::isMediaTypeSupported(int mediaType)
{
  return mediaType >= eMediaTypeExtCard && mediaType <= eMediaTypeCd;
}

void cBookDocDb::loadLastMedia(cMedia& out) { out.loadFromSettings(kMediaPrefix); }

void cBookDocDb::saveMedia() { currentMedia().saveToSettings(kMediaPrefix); }

const char* cBookDocDb::lastPlayedTable() { return kLastPlayedTable; }

const char* cBookDocDb::noBooksMessage() { return kNoBooks; }

void cBookDocDb::sayNoBooks()
{
  if (!IsReplacedBySignal(kNoBooks)) say_plain(kNoBooks, 0);
}

void cBookDocDb::sayModeHelp() { PlayLoudHelp("HLPID_TEXT_MODE"); }

bool cBookDocDb::isDocumentFileName(const char* name)
{
  // Five characters are the shortest name with a three-letter extension: "a.txt" passes, ".txt"
  // does not.
  if (!name || std::strlen(name) < 5) return false;
  // A DAISY book's entry file is an HTML file too, but never a document of its own.
  if (equals_nocase(name, "NCC.HTML")) return false;
  return GetDocConverter(name) != eDocFormatNone;
}

bool cBookDocDb::acceptsFile(const char* name, const char*) { return isDocumentFileName(name); }

// The medium's GUID is compared as well as the path, since two cards can hold the same relative
// path.
bool cBookDocDb::isSameBook(cMedia& media, const std::string& path)
{
  std::string guid;
  return cStackMp3Doc::instance().currentMediaGuid(guid) == media.getGuid() && currentLocation()->path_ == path;
}

// A null location means the current one; the row is written under the GUID of the location's own
// medium.
void cBookDocDb::saveBookAndVolumePosition(const cStackElementBase* location)
{
  const auto* place = location ? static_cast<const cStackElementMp3Doc*>(location) : currentLocation();
  // A location that never named a document has nothing to store.
  if (place->path_.empty()) return;
  cDbStorageRtm::getInstance()->writeLastDocForCard(place->m_media.getGuid(), kLastPlayedTable, "path", place->path_,
                                                    static_cast<unsigned>(place->offset_));
}

// The identity depends on content, not name, so a renamed or copied document finds the same
// converted database. On failure `identity` is left untouched.
bool cBookDocDb::documentIdentity(const std::string& fullPath, std::string& identity)
{
  std::array<uint8_t, 16> digest {};
  if (!CalculateDocumentMD5(fullPath.c_str(), digest.data())) {
    sdlog_error("%s: cannot identify '%s'", "cBookDocDb::documentIdentity", fullPath.c_str());
    return false;
  }
  identity = guid_to_hex32(digest);
  return true;
}

std::string cBookDocDb::convertedDbPath(const std::string& identity)
{
  return std::string(kConvertedFolder) + identity + ".db";
}

std::string cBookDocDb::currentConvertedPath()
{
  const std::string& identity = currentLocation()->guid_;
  // Without this check an empty identity would give the path of a file named just ".db".
  return identity.empty() ? std::string() : convertedDbPath(identity);
}

void cBookDocDb::goBeginFragment(int push, bool announceIt)
{
  goToOffset(0, push != 0);
  if (announceIt) announce(kAnnFileBegin, 5, 5, nav_mode_ ? 5 : 2, nav_mode_ ? 5 : 0);
}

void cBookDocDb::goBeginVolume(int push, bool announceIt)
{
  // With no tree or no accepted file in it, the location stays as it was and nothing is announced.
  cSfFile* first = root_ ? root_->getFirstFile(treeFileFilter, treeFolderFilter, this) : nullptr;
  if (!first) return;
  current_file_ = first;
  const std::string path = first->getRelativePath();
  setLocation(nullptr, &path, 0, push != 0);
  updateNames();
  if (announceIt) announce(kAnnFirstFileOfFirstFolder, 5, 5, nav_mode_ ? 5 : 2, nav_mode_ ? 5 : 0);
}

int cBookDocDb::stepByFragment(bool forward)
{
  // Outside the bookmark level a step moves away from the bookmark last reached, so it no longer
  // counts as one to act on.
  if (pass_by_ != ePassByBookmarks) bookmark_recent_ = false;
  // Always steps by sentence, whatever the level; only a database error (-1) gives 0, while a step
  // that found nothing still gives 1.
  return stepSentence(forward, false) >= 0 ? 1 : 0;
}

int cBookDocDb::goBookmark(int mode, int64_t number, bool push)
{
  // Taken by value because the base call can push a new location, and the old fields are needed
  // after it.
  const cStackElementMp3Doc before = *currentLocation();
  const int moved = cBookMp3Doc::goBookmark(mode, number, push);
  // Only a move within the same document may keep what is known of it.
  if (moved && push && currentLocation()->path_ == before.path_) copyDocumentFields(before);
  return moved;
}
