/*
 * Reads DAISY books: opens a book's navigation file, holds its audio fragments in memory and moves
 * among them by an index that starts at 1. Loading runs from loadBookForMedia or loadBook through
 * openAtSavedPosition, which looks up the stored position, to setLocation, which brings the open
 * book, the location stack, the folder tree and the current file into agreement. The fragment
 * list, navSource_ and currentFragment_ belong together, and clearBook resets them together. A
 * failed move leaves no book open, although the stack may still name one.
 */
#include "books/daisy/cBookDaisy.h"

#include "app/log/sdlog.h"
#include "app/manual/cHelpPlayer.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/text_case.h"
#include "books/daisy/daisy_navigation.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/playmsg.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/path_utils.h"

#include <cstring>

namespace {

constexpr const char* kDaisyBooksTable = "daisy_books";
constexpr const char* kMediaPrefix = "Daisy";
constexpr const char* kNoBooks = "MSGID_DAISY_BOOKS_NF";

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

}  // namespace

cBookDaisy::cBookDaisy() : cBookMp3Doc("daisy", 1)
{
  _daisyHeader.version = 0;
}

cBookDaisy::cBookDaisy(const cBookDaisy& other)
    : cBookMp3Doc(other),
      _guid(other._guid),
      navSource_(other.navSource_),
      _daisyHeader(other._daisyHeader),
      passBy_(other.passBy_),
      passByMask_(other.passByMask_)
{
  // The fragments are not copied as data: the book is opened again from the same navigation file
  // and moved to the other reader's fragment.
  if (!other.m_pAudioFragments.empty() && !other.navSource_.empty()) copyBookFrom(other);
}

cBookDaisy::~cBookDaisy() { clearBook(); }

void cBookDaisy::copyBookFrom(const cBookDaisy& other)
{
  if (_openNavfile(other.navSource_) == 1) _seekNavfile(other.currentFragment_);
}

// With push, the copy's setLocation gets this reader's medium, path and fragment with offset 0.
// They are copied first, so the pointers do not reach into the stack element. The caller receives
// an object made with new.
cBookBase* cBookDaisy::clone(bool push)
{
  auto* copy = new cBookDaisy(*this);
  if (push) {
    cStackElementMp3Doc* location = currentLocation();
    cMedia media = location->m_media;
    const std::string path = location->path_;
    const unsigned fragment = currentFragment_;
    copy->setLocation(&media, &path, &fragment, 0, true);
  }
  return copy;
}

cBookBase& cBookDaisy::assign(const cBookBase& other)
{
  const auto& source = static_cast<const cBookDaisy&>(other);
  // Without this, clearBook would empty the source before it is copied.
  if (&source == this) return *this;
  assignFolderBase(source);
  passBy_ = source.passBy_;
  _guid = source._guid;
  clearBook();
  if (!source.navSource_.empty()) copyBookFrom(source);
  return *this;
}

void cBookDaisy::clearBook()
{
  m_pAudioFragments.clear();
  m_pAudioFragments.shrink_to_fit();
  navTexts_.clear();
  _daisyHeader = DaisyNavHeader{};
  _daisyHeader.version = 0;
  currentFragment_ = 0;
  audioState_ = 0;
  navSource_.clear();
}

int cBookDaisy::fileFilter(const char* name, const char* fullPath, void* reader)
{
  return static_cast<cBookDaisy*>(reader)->acceptsFile(name, fullPath) ? 1 : 0;
}

int cBookDaisy::folderFilter(const char* name, const char*, void*) { return skipsFolder(name) ? 0 : 1; }

cSfFile* cBookDaisy::findBook(const std::string& relativePath)
{
  return root_ ? root_->findByPath(relativePath, fileFilter, folderFilter, this, -1) : nullptr;
}

bool cBookDaisy::isEntryFileName(const char* name)
{
  const std::string extension = path_extension(name ? name : "");
  if (equals_nocase(extension, "OPF")) return true;
  if (!equals_nocase(extension, "HTML")) return false;
  const size_t length = std::strlen(name);
  // Compares the last 8 characters: ncc.html passes, while index.html ends in dex.html and does
  // not. The length test keeps the pointer from going before the start of a shorter name such as
  // a.html.
  return length >= 8 && compare_nocase(name + length - 8, "NCC.HTML") == 0;
}

bool cBookDaisy::acceptsFile(const char* name, const char*) { return isEntryFileName(name); }

bool cBookDaisy::isSameBook(cMedia& media, const std::string& path)
{
  return currentMedia().getGuid() == media.getGuid() && currentLocation()->path_ == path;
}

const sDaisyClipRecord* cBookDaisy::record(unsigned fragment) const
{
  // Fragments count from 1: in a book of 5, fragment 5 is entry 4, while 0 and 6 give null.
  if (fragment < 1 || fragment > m_pAudioFragments.size()) return nullptr;
  return &m_pAudioFragments[fragment - 1];
}

const sDaisyClipRecord* cBookDaisy::current_af()
{
  if (const sDaisyClipRecord* found = record(currentFragment_)) return found;
  sdlog_error("%s: error", __func__);
  if (!IsReplacedBySignal("MSGID_ERROR_PLAY_NOT_OPEN")) say_plain("MSGID_ERROR_PLAY_NOT_OPEN", 0);
  return nullptr;
}

int cBookDaisy::locationOffset() { return currentLocation()->offset_; }

// Returns 1 when positioned, 0 past the end, and -1 with no fragments or for fragment 0. The
// refused cases leave currentFragment_ as it was.
int cBookDaisy::_seekNavfile(unsigned fragment)
{
  if (m_pAudioFragments.empty()) return -1;
  if (fragment == 0) {
    sdlog_error("%s: invalid fragment_idx. Must start at 1", __func__);
    return -1;
  }
  if (fragment > m_pAudioFragments.size()) {
    sdlog_error("%s: EOF, fragment_idx(%u) >= audio_fragment_count(%u)", __func__, fragment,
                static_cast<unsigned>(m_pAudioFragments.size()));
    return 0;
  }
  if (fragment != currentFragment_) {
    // Looked up before the index changes. Moving within one audio file keeps audioState_; a change
    // of file, or having had no position, sets it to 0.
    const sDaisyClipRecord* previous = record(currentFragment_);
    currentFragment_ = fragment;
    if (!previous || std::strcmp(previous->file, record(fragment)->file) != 0) audioState_ = 0;
  }
  return 1;
}

// A null media, path or fragment keeps the value of the current location. A failed open or seek
// clears the book and returns false before the stack, the tree or the current file is changed.
bool cBookDaisy::setLocation(cMedia* media, const std::string* relativePath, const unsigned* fragment, int offset,
                             bool push)
{
  cStackMp3Doc& stack = cStackMp3Doc::instance();
  const cStackElementMp3Doc current = *currentLocation();
  cStackElementMp3Doc target = current;
  if (media) target.m_media = *media;
  if (relativePath) target.path_ = *relativePath;
  if (fragment) target.fragment_ = static_cast<int>(*fragment);
  target.offset_ = offset;
  const bool mediaChanged = !(target.m_media == current.m_media);
  const bool sameBook = !mediaChanged && target.path_ == current.path_;
  std::string fullPath;
  target.fullPath(fullPath);
  // The stack may name the book while the reader holds none (a failed move cleared it).
  const bool bookOpen = navSource_ == fullPath && !m_pAudioFragments.empty();
  if (sameBook && bookOpen && target.fragment_ == current.fragment_ && target.offset_ == current.offset_)
    return _seekNavfile(static_cast<unsigned>(target.fragment_)) > 0;
  if (!bookOpen) {
    clearBook();
    if (_openNavfile(fullPath) < 1) return false;
  }
  if (_seekNavfile(static_cast<unsigned>(target.fragment_)) < 1) {
    clearBook();
    return false;
  }
  // Needs the seek above to have succeeded; otherwise record would return null.
  target.offset_ = static_cast<int>(daisy_clamp_offset(*record(currentFragment_), target.offset_));
  target.guid_ = _guid;
  if (push) {
    auto* element = static_cast<cStackElementMp3Doc*>(stack.createElement());
    *element = target;
    stack.push(element);
  } else {
    *currentLocation() = target;
  }
  if (mediaChanged) createTree(target.m_media, true);
  if (mediaChanged || !sameBook || !current_file_) current_file_ = findBook(target.path_);
  updateNames();
  syncBookmarkPosition();
  return true;
}

void cBookDaisy::saveBookAndVolumePosition(const cStackElementBase* location)
{
  const auto* place = location ? static_cast<const cStackElementMp3Doc*>(location) : currentLocation();
  // A location that never held an open book has nothing to store.
  if (place->guid_.empty()) return;
  cDbStorageRtm* storage = cDbStorageRtm::getInstance();
  // The last book is stored per card but the position per book GUID, so the position does not
  // depend on where the book lies.
  storage->writeLastDaisyForCard(place->m_media.getGuid(), place->guid_, place->path_);
  storage->savePlaypos(place->guid_, kDaisyBooksTable, static_cast<unsigned>(place->fragment_),
                       static_cast<unsigned>(place->offset_));
}

int cBookDaisy::openAtSavedPosition(const cMedia& where, cSfFile* file, bool push)
{
  // Opening comes first, since it supplies the _guid under which the position is looked up.
  const int opened = _openNavfile(file->getFullPath());
  if (opened < 1) return opened;
  unsigned fragment = 1;
  unsigned offset = 0;
  cDbStorageRtm::getInstance()->loadPlaypos(_guid, kDaisyBooksTable, fragment, offset);
  cMedia media = where;
  const std::string path = file->getRelativePath();
  if (setLocation(&media, &path, &fragment, static_cast<int>(offset), push)) return 1;
  // A position saved before the book was converted again may lie past its end.
  const unsigned first = 1;
  // The failed call has cleared the book, so this one opens it again, at the first fragment.
  return setLocation(&media, &path, &first, 0, push) ? 1 : -1;
}

// Returns -1 when the medium or its tree is unavailable, 0 when no book is found or loading it
// fails, 2 when opening the navigation file gives 0, and 1 on success.
int cBookDaisy::loadBookForMedia(cMedia& media)
{
  // current_file_ is found in this tree, so both are dropped together.
  root_.reset();
  current_file_ = nullptr;
  if (!media.initMedia(false)) return -1;
  if (!createTree(media, true)) {
    sdlog_error("%s: falied to create tree for subfolder %s", __func__, media.getRoot().c_str());
    return -1;
  }
  currentLocation()->m_media = media;
  std::string lastPath;
  cSfFile* file = nullptr;
  if (cDbStorageRtm::getInstance()->readLastDaisyForCard(media.getGuid(), lastPath)) file = findBook(lastPath);
  if (!file) file = root_->getFirstFile(fileFilter, folderFilter, this);
  if (!file) return 0;
  current_file_ = file;
  const int opened = openAtSavedPosition(media, file, false);
  if (opened == 0) return 2;
  return opened < 0 ? 0 : 1;
}

int cBookDaisy::loadBook(cMedia& media, const std::string& relativePath, int, bool push)
{
  // A location of another medium needs that medium's tree.
  if (!root_ || root_->getName() != path_strip_trailing_slash(media.getRoot())) createTree(media, true);
  cSfFile* file = findBook(relativePath);
  if (!file) return 0;
  return openAtSavedPosition(media, file, push);
}

void cBookDaisy::getAnnouncementTexts(int& number, std::string& name, std::string&)
{
  number = currentPage_;
  // The label is the book's UTF-8; the announcements speak Windows-1251.
  name = speakable_name_cp1251(currentLabel_);
}

int cBookDaisy::loadPassBy()
{
  const int unit = settings().getInt("daisy_pass_by", 1);
  // passBy_ is held between 0 and eDaisyUnitLast, while the stored value is returned as read: -3
  // sets passBy_ to 0 and returns -3.
  passBy_ = unit < 0 ? 0 : (unit > eDaisyUnitLast ? eDaisyUnitLast : unit);
  return unit;
}

int cBookDaisy::restorePassBy() { return loadPassBy(); }

void cBookDaisy::savePassBy() { settings().setInt("daisy_pass_by", passBy_, false); }

void cBookDaisy::resetPassBy() { passBy_ = eDaisyUnitMedia; }

// The mask depends on the open book's header and on nav_mode_, so a change of either calls for
// building it again.
void cBookDaisy::buildPassByMask() { passByMask_ = daisy_unit_mask(_daisyHeader, nav_mode_); }

void cBookDaisy::loadLastMedia(cMedia& out) { out.loadFromSettings(kMediaPrefix); }

void cBookDaisy::saveMedia() { currentMedia().saveToSettings(kMediaPrefix); }

void cBookDaisy::sayNoBooks()
{
  if (!IsReplacedBySignal(kNoBooks)) say_plain(kNoBooks, 0);
}

const char* cBookDaisy::noBooksMessage() { return kNoBooks; }

bool cBookDaisy::isMediaTypeSupported(int mediaType)
{
  // Relies on the order of the enum: the types from eMediaTypeExtCard to eMediaTypeCd are
  // accepted.
  return mediaType >= eMediaTypeExtCard && mediaType <= eMediaTypeCd;
}

const char* cBookDaisy::lastPlayedTable()
{
  // The DAISY reader keeps its last book through its own queries; nothing should ask this.
  SDLOG_ASSERT(!"lastPlayedTable");
  return "last_played_daisy";
}

void cBookDaisy::sayModeHelp() { PlayLoudHelp("HLPID_DAISY_MODE"); }

void cBookDaisy::goBeginFragment(int, bool) {}

int cBookDaisy::sayCurrentItem(int) { return 1; }
