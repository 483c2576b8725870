/*
 * Keeps a reader's place among the files of a medium: a folder tree held by the reader, a pointer
 * to the current file in that tree, and the single location stack. createTree builds the tree,
 * loadBook finds a file in it through the class's filters, setLocation records the place on the
 * stack, and updateNames then makes the phrases to announce. The current file pointer is only good
 * for the tree it came from, so it is cleared or looked up again when the tree is replaced.
 * Opening another medium is tried on a copy, which is assigned back only on success.
 */
#include "books/folder/cBookMp3Doc.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/io_path.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/SoundLoopThread.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

const char* const kRecFolderMessages[] = {"MSGID_RECFOLDER_MEMO", "MSGID_RECFOLDER_VOICE", "MSGID_RECFOLDER_FM",
                                          "MSGID_RECFOLDER_LIN_IN"};

std::unique_ptr<SoundLoopThread> makeProgressSound(int method)
{
  auto sound = std::make_unique<SoundLoopThread>(
      [](unsigned percent, unsigned total) { AloudPercent(percent, total); }, "/Internal Card/sounds");
  sound->setMethod(method);
  return sound;
}

// The names of a path, separators of either kind between them.
std::vector<std::string> pathNames(const std::string& path)
{
  std::vector<std::string> names;
  size_t start = 0;
  // The loop also runs with start equal to the size, which adds nothing and ends it. Empty parts
  // are dropped, so "/Sea//book.txt" gives "Sea" and "book.txt".
  while (start <= path.size()) {
    const size_t end = std::min(path.find_first_of("/\\", start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

// Gives the last `names` parts of a path in speakable Windows-1251, joined by slashes. The names
// come from the host path when there is one, otherwise from the device path recoded to UTF-8. A
// part with nothing sayable is skipped, so the result can hold fewer names than asked for or be
// empty.
std::string cBookMp3Doc::spokenPath(const std::string& devicePath, size_t names)
{
  std::string hostPath;
  std::vector<std::string> held = io_host_path(devicePath, hostPath) ? pathNames(hostPath)
                                                                      : pathNames(cp1251_to_utf8_str(devicePath));
  std::string spoken;
  // With four names held and two wanted this starts at index 2; asking for more than there are
  // starts at 0 instead of wrapping below zero.
  for (size_t i = held.size() > names ? held.size() - names : 0; i < held.size(); ++i) {
    const std::string name = speakable_name_cp1251(held[i]);
    if (name.empty()) continue;
    if (!spoken.empty()) spoken += '/';
    spoken += name;
  }
  return spoken;
}

std::string cBookMp3Doc::spokenPath(const cStackElementMp3Doc& location, const std::string& relativePath)
{
  // The full path is passed so that the lookup covers the root too, while the count leaves the
  // root out: "Sea/book.txt" gives 2, so only those two names are spoken.
  return spokenPath(location.m_media.getRoot() + "/" + relativePath, pathNames(relativePath).size());
}

std::string cBookMp3Doc::spokenFileName(const cStackElementMp3Doc& location)
{
  std::string full;
  return spokenPath(location.fullPath(full), 1);
}

std::string cBookMp3Doc::spokenFolderName(const cStackElementMp3Doc& location)
{
  std::string full;
  return spokenPath(path_parent(location.fullPath(full)), 1);
}

cBookMp3Doc::cBookMp3Doc(const char* kind, int scopeFlag)
    : folder_name_(ePhraseKeyReading),
      file_name_(ePhraseKeyReading),
      // Step 0 only brings the stored value into 0..2 (above 2 reads as 0, below 0 as 2).
      progress_method_(cSettingsRuntime::getInstance(true)->longOperMethod(0)),
      kind_(kind ? kind : ""),
      scope_flag_(scopeFlag)
{
  progress_sound_ = makeProgressSound(progress_method_);
  bookmarks_ = std::make_unique<cBkmMp3Doc>(kind_.c_str(), scope_flag_ != 0, bookmark_position_);
}

// The copy gets its own progress sound, bookmarks and tree, and its name phrases start empty. The
// location isn't copied, as it is on the shared stack.
cBookMp3Doc::cBookMp3Doc(const cBookMp3Doc& other)
    : cBookBase(other),
      folder_name_(ePhraseKeyReading),
      file_name_(ePhraseKeyReading),
      progress_method_(other.progress_method_),
      kind_(other.kind_),
      scope_flag_(other.scope_flag_)
{
  progress_sound_ = makeProgressSound(progress_method_);
  // Bound to this reader's own position, so that the copy never reads the original's.
  bookmarks_ = std::make_unique<cBkmMp3Doc>(kind_.c_str(), scope_flag_ != 0, bookmark_position_);
  *bookmarks_ = *other.bookmarks_;
  copyTreeOf(other, "cBookMp3Doc::cBookMp3Doc");
}

cBookMp3Doc::~cBookMp3Doc() = default;

void cBookMp3Doc::assignFolderBase(const cBookMp3Doc& other)
{
  // Self-assignment must stop here: copyTreeOf drops this reader's tree before it reads the
  // other's, so the reader would lose its own.
  if (&other == this) return;
  assignBase(other);
  *bookmarks_ = *other.bookmarks_;
  progress_method_ = other.progress_method_;
  progress_sound_->setMethod(progress_method_);
  copyTreeOf(other, "cBookMp3Doc::operator =");
}

void cBookMp3Doc::copyTreeOf(const cBookMp3Doc& other, const char* where)
{
  // The other's current file belongs to the other's tree, so the copy builds a tree on the same
  // root and looks the file up again by relative path. An exception leaves either no tree or a
  // tree without a current file.
  ready_ = false;
  current_file_ = nullptr;
  root_.reset();
  if (!other.root_) return;
  try {
    root_ = std::make_unique<cSfDir>(other.root_->getRootPath().c_str());
    // The filters ask `other`, a reader of the same class: while this copy is still being
    // constructed its own acceptsFile cannot be reached.
    if (other.current_file_)
      current_file_ = root_->findByPath(other.current_file_->getRelativePath(), treeFileFilter, treeFolderFilter,
                                        const_cast<cBookMp3Doc*>(&other));
  } catch (const std::exception& e) {
    sdlog_error("%s raised exception %s", where, e.what());
  }
}

int cBookMp3Doc::treeFileFilter(const char* name, const char* fullPath, void* reader)
{
  // The tree hands the pointer back as void*, so callers must pass a cBookMp3Doc* and not a
  // pointer to another class in the hierarchy.
  return static_cast<cBookMp3Doc*>(reader)->acceptsFile(name, fullPath) ? 1 : 0;
}

int cBookMp3Doc::treeFolderFilter(const char* name, const char*, void*)
{
  return skipsFolder(name) ? 0 : 1;
}

bool cBookMp3Doc::skipsFolder(const char* name)
{
  if (!name) return false;
  // Program folders that the device keeps on the media, never books.
  static const char* const kSkipped[] = {"~DAISY~", "OTK", "~", "KVRA settings"};
  for (const char* skipped : kSkipped)
    if (std::strcmp(name, skipped) == 0) return true;
  // The other names must match whole, this one only at the start: "LOG2" and "LOGBOOK" are
  // skipped, "Logs" isn't.
  return std::strncmp(name, "LOG", 3) == 0;
}

cSfFile* cBookMp3Doc::findInTree(const std::string& relativePath)
{
  if (!root_) return nullptr;
  return root_->findByPath(relativePath, treeFileFilter, treeFolderFilter, this);
}

bool cBookMp3Doc::createTree(cMedia& media, bool force)
{
  // Without force a tree at hand is kept whatever medium is asked for, so a change of medium needs
  // force.
  if (root_ && !force) return true;
  root_.reset();
  current_file_ = nullptr;
  const std::string root = media.getRoot();
  SDLOG_ASSERT(media.getRoot().length() > 0);
  sdlog_message("%s: create root object using path %s", "cBookMp3Doc::createTree", root.c_str());
  try {
    root_ = std::make_unique<cSfDir>(root.c_str());
  } catch (const std::exception& e) {
    sdlog_error("%s raised exception %s", "cBookMp3Doc::createTree", e.what());
  } catch (...) {
    sdlog_error("%s raised unknown exception", "cBookMp3Doc::createTree");
  }
  return root_ != nullptr;
}

int cBookMp3Doc::loadBook(cMedia& media, const std::string& relativePath, int offset, bool push)
{
  sdlog_message("cBookMp3Doc::loadBook enter: media root='%s', relative_path='%s', seek_direction =%d, push=%d",
                media.getRoot().c_str(), relativePath.c_str(), offset, push ? 1 : 0);
  setReady(false);
  setReady(true);
  // A location on another medium (a jump back through the history) must be looked up in
  // that medium's tree, not in the one at hand, where the same path may name another file.
  const bool otherMedium = root_ && root_->getRootPath() != path_strip_trailing_slash(media.getRoot());
  if (otherMedium) createTree(media, true);
  if (!root_) {
    sdlog_error("%s: ERROR: _root = NULL", "cBookMp3Doc::loadBook");
    SDLOG_ASSERT(root_ != nullptr);
    return 0;
  }
  // After a change of tree there is no current file to fall back to.
  const std::string previous = current_file_ ? current_file_->getRelativePath() : std::string();
  current_file_ = relativePath.empty() ? root_->getFirstFile(treeFileFilter, treeFolderFilter, this)
                                       : findInTree(relativePath);
  if (current_file_) {
    sdlog_message("cBookMp3Doc::loadBook: found file '%s'", current_file_->getFullPath().c_str());
    // Kept as a string because setLocation may rebuild the tree this file belongs to.
    const std::string found = current_file_->getRelativePath();
    setLocation(&media, &found, offset, push);
    // Has to follow setLocation, since it reads the medium from the top of the stack.
    updateNames();
    return 1;
  }
  // A failed search leaves the stack as it was and goes back to the earlier file; after a change
  // of tree there is none, and the current file stays null.
  current_file_ = previous.empty() ? nullptr : findInTree(previous);
  sdlog_message("cBookMp3Doc::loadBook: files(s) not found");
  return 0;
}

cStackElementMp3Doc* cBookMp3Doc::currentLocation()
{
  return cStackMp3Doc::instance().currentMp3Doc();
}

cMedia& cBookMp3Doc::currentMedia()
{
  return currentLocation()->m_media;
}

// A null medium or path means the current one. With push the new place goes on top and the old one
// stays below for popLocation; without it the top entry is overwritten. The tree is searched again
// only if the path or medium changed, and rebuilt first if the medium did.
void cBookMp3Doc::setLocation(cMedia* media, const std::string* relativePath, int offset, bool push)
{
  cStackMp3Doc& stack = cStackMp3Doc::instance();
  cStackElementMp3Doc* current = stack.currentMp3Doc();
  const bool mediaChanged = media && !(*media == current->m_media);
  const bool pathChanged = (relativePath && *relativePath != current->path_) || mediaChanged;

  if (offset == current->offset_ && push && !pathChanged) return;  // a push that changes nothing

  auto element = std::make_unique<cStackElementMp3Doc>();
  element->path_ = relativePath ? *relativePath : current->path_;
  element->m_media = media ? *media : current->m_media;
  element->offset_ = offset;

  // Copied out before the push, which takes the element over.
  const std::string path = element->path_;
  const cMedia newMedia = element->m_media;
  if (push)
    stack.push(element.release());
  else
    *current = *element;
  if (!pathChanged) return;
  if (mediaChanged) {
    cMedia treeMedia = newMedia;
    createTree(treeMedia, true);
  }
  if (!root_) sdlog_assert_failed(__FILE__, __LINE__, "_root");
  current_file_ = findInTree(path);
}

void cBookMp3Doc::getLocation(cMedia* media, std::string* path, int* offset)
{
  const cStackElementMp3Doc* current = currentLocation();
  if (media) *media = current->m_media;
  if (path) *path = current->path_;
  if (offset) *offset = current->offset_;
}

void cBookMp3Doc::updateNames()
{
  folder_name_.clear();
  file_name_.clear();
  if (!current_file_) return;
  file_name_.appendText1251(spokenPath(current_file_->getFullPath(), 1).c_str());
  const cMedia& media = currentMedia();
  const int recFolder = media.getRecFolderType();
  if (media.getType() == eMediaTypeIntCard && recFolder >= 0 && recFolder <= 3) {
    folder_name_.appendMessage(kRecFolderMessages[recFolder]);
    return;
  }
  // Files in the medium's root have no folder name, so that the root folder is announced.
  if (path_parent(current_file_->getRelativePath()).empty()) return;
  // A folder name with nothing sayable is announced as an empty one.
  const std::string folder = spokenPath(path_parent(current_file_->getFullPath()), 1);
  if (!folder.empty()) folder_name_.appendFileName(folder.c_str());
}

bool cBookMp3Doc::isSameFolder(const cSfEntity* file) const
{
  if (!file || !current_file_) return false;
  return path_parent(file->getFullPath()) == path_parent(current_file_->getFullPath());
}

void cBookMp3Doc::getAnnouncementTexts(int& number, std::string& name, std::string& fileName)
{
  // The phrases keep their texts in UTF-8; the announcements speak Windows-1251 text. Both
  // came from Windows-1251 (the speakable names), so this gives their bytes back unchanged.
  name = utf8_to_cp1251_str(folder_name_.getText());
  fileName = utf8_to_cp1251_str(file_name_.getText());
  const cMedia& media = currentMedia();
  number = media.getType() == eMediaTypeIntCard ? media.getRecFolderType() : eRecFolderNone;
}

void cBookMp3Doc::setOffset(int ms)
{
  // Changes the top entry in place, so moving within a file adds nothing to the history.
  currentLocation()->offset_ = ms;
}

int cBookMp3Doc::setReady(bool)
{
  resetRepeatTimers();
  ready_ = true;
  return 1;
}

void cBookMp3Doc::resetRepeatTimers()
{
  repeat_deadline_ = 0;
  go_begin_count_ = 0;
  bookmark_recent_ = false;
}

int cBookMp3Doc::popLocation()
{
  cStackMp3Doc::instance().pop();
  return 1;
}

void cBookMp3Doc::clearLocations()
{
  cStackMp3Doc::instance().clear();
}

int cBookMp3Doc::sayCurrentFileName()
{
  return AloudFileName(currentLocation()->path_, 0);
}

// Loads in a clone so that a failed search doesn't disturb this reader's tree and current file; a
// result above 0 is taken over by assign. The clone is owned here and deleted on both ways out.
// The stack is shared, so a successful load has already changed it before assign runs.
int cBookMp3Doc::loadInCopy(cMedia& media, const std::string& relativePath, int offset, bool push,
                            bool pushOnClone)
{
  cBookBase* cloned = clone(pushOnClone);
  auto* copy = dynamic_cast<cBookMp3Doc*>(cloned);
  SDLOG_ASSERT(copy != nullptr);
  if (!copy) {
    delete cloned;
    return 0;
  }
  const int result = copy->loadBook(media, relativePath, offset, push);
  if (result > 0) assign(*copy);
  delete copy;
  return result;
}

void cBookMp3Doc::placeCopyAtCurrent(cBookMp3Doc& copy, bool push)
{
  if (!push) return;
  const cStackElementMp3Doc location = *currentLocation();
  cMedia media = location.m_media;
  copy.setLocation(&media, &location.path_, location.offset_, true);
}

// Returns -1 when the tree can't be built, 0 when no file could be opened, and 1 once the copy is
// taken over. The stored place is tried first; if its file isn't in the tree, the first file is
// opened at offset 0. Both loads replace the top of the stack rather than push.
int cBookMp3Doc::openMediaInCopy(cBookMp3Doc& copy, cMedia& media, const std::string* storedPath, int storedOffset,
                                 const sMediaOpenLog& log)
{
  if (!copy.createTree(media, true)) {
    sdlog_error("%s: falied to create tree for subfolder %s", log.function, log.subfolder.c_str());
    return -1;
  }
  int loaded = 0;
  if (storedPath && copy.findInTree(*storedPath)) {
    loaded = copy.loadBook(media, *storedPath, storedOffset, false);
    if (loaded < 0) return loaded;
  }
  if (loaded == 0) {
    cSfFile* first = copy.root_->getFirstFile(treeFileFilter, treeFolderFilter, &copy);
    if (!first) return 0;
    const std::string path = first->getRelativePath();
    sdlog_message("%s: found file '%s'", log.firstFileTag, path.c_str());
    loaded = copy.loadBook(media, path, 0, false);
    if (loaded < 0) return -1;
    if (loaded == 0) return 0;
  }
  assign(copy);
  currentLocation()->m_media = media;
  return 1;
}
