/*
 * Walks a folder tree one file at a time, forward or backward, or follows a relative path, and
 * reads a folder from the medium when a step first needs its children. Listing fills the folder's
 * two owning vectors through the caller's filters. A step climbs the parent pointers and uses the
 * index of the node it came from to pick the sub-folders still to search. Sub-folders that yield
 * nothing release their nodes on the way, while the folders above the starting node stay listed,
 * so a step that fails leaves that node valid.
 */
#include "storage/scanfolder/scanfolder.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "storage/win32any/cfinddir.h"
#include "storage/win32any/path_utils.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace {

// The walk never enters this folder; only the exact name (with case) counts.
bool walkSkips(const cSfDir& dir)
{
  // The folder still gets a node when its parent is listed, so findByPath() can open it; the two
  // sub-folder search helpers are what pass over it.
  return dir.getName() == "System Volume Information";
}

bool accepts(SfFilter filter, const std::string& name, const std::string& fullPath,
             void* callerWord)
{
  return filter == nullptr || filter(name.c_str(), fullPath.c_str(), callerWord) != 0;
}

// Runs while the base class is being initialised, so a bad path throws before a root node exists.
std::string checkedRootName(const char* rootPath)
{
  if (rootPath == nullptr) throw std::runtime_error("cSfEntity: root string path is NULL");
  if (!is_directory_a(rootPath, eIoReportQuietMissing, true)) {
    throw std::runtime_error(std::string("The object is a file, not directory: '") + rootPath +
                             "'");
  }
  // getFullPath() puts its own "/" between names, so a root that kept its separator would give
  // doubled ones.
  return path_strip_trailing_slash(rootPath);
}

}  // namespace

// The parent pointer does not own. The parent holds this node in one of its vectors and therefore
// outlives it.
cSfEntity::cSfEntity(cSfDir* parent, std::string name)
    : m_parent(parent), m_name(std::move(name))
{
}

std::string cSfEntity::getFullPath() const
{
  if (m_parent == nullptr) return m_name;
  return m_parent->getFullPath() + "/" + m_name;
}

std::string cSfEntity::getRelativePath() const
{
  if (m_parent == nullptr) return std::string();
  const std::string above = m_parent->getRelativePath();
  // A child of the root sees an empty path above it and returns its bare name, which avoids a
  // leading "/": "X", then "X/c".
  return above.empty() ? m_name : above + "/" + m_name;
}

// The reference points into the root node, so it is valid no longer than the tree.
const std::string& cSfEntity::getRootPath() const
{
  const cSfEntity* node = this;
  while (node->m_parent != nullptr) node = node->m_parent;
  return node->m_name;
}

// For a file the order is its later siblings, then the sub-folders beside it, then whatever
// follows its folder. A folder node starts at the last stage, which passes over its own subtree.
cSfFile* cSfEntity::GoForward(bool folderStep, SfFilter fileFilter, SfFilter folderFilter,
                              void* callerWord)
{
  if (m_parent == nullptr) return nullptr;
  const cSfEntity* climbFrom = this;
  if (const auto* file = dynamic_cast<const cSfFile*>(this)) {
    if (!folderStep && m_parent->list(fileFilter, folderFilter, callerWord)) {
      if (cSfFile* next = m_parent->nextFile(file)) return next;
    }
    // Every sub-folder of the file's folder comes after the folder's files.
    cSfFile* found = m_parent->firstFileOfSubdirsFrom(0, fileFilter, folderFilter, callerWord);
    if (found != nullptr) return found;
    climbFrom = m_parent;
  }
  // Each round searches the later siblings of the node just left, then moves up one level. With
  // folders X and Y in the root, a step from the last file of X finds X at index 0 and searches
  // from index 1, which is Y.
  for (const cSfEntity* node = climbFrom; node->m_parent != nullptr; node = node->m_parent) {
    cSfDir* above = node->m_parent;
    const size_t after = above->subdirIndex(node) + 1;
    cSfFile* found = above->firstFileOfSubdirsFrom(after, fileFilter, folderFilter, callerWord);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Mirrors the forward order: earlier siblings, then for each level up the sub-folders before the
// one left, then that level's own files.
cSfFile* cSfEntity::GoBackward(bool folderStep, SfFilter fileFilter, SfFilter folderFilter,
                               void* callerWord)
{
  if (m_parent == nullptr) return nullptr;
  const cSfEntity* climbFrom = this;
  if (const auto* file = dynamic_cast<const cSfFile*>(this)) {
    if (!folderStep && m_parent->list(fileFilter, folderFilter, callerWord)) {
      if (cSfFile* previous = m_parent->prevFile(file)) return previous;
    }
    // The sub-folders beside this file come after it in walk order, so they are not searched here.
    climbFrom = m_parent;
  }
  for (const cSfEntity* node = climbFrom; node->m_parent != nullptr; node = node->m_parent) {
    cSfDir* above = node->m_parent;
    // A single step wants the last file of the preceding subtree; a folder step wants the first
    // file of its last folder with files.
    if (cSfFile* found = above->edgeFileOfSubdirsBefore(above->subdirIndex(node), !folderStep,
                                                        fileFilter, folderFilter, callerWord)) {
      return found;
    }
    // A folder's files precede all its sub-folders, so they are next once no earlier sub-folder
    // has a file. From X/c with a and b in the root, a single step gives b and a folder step gives
    // a.
    if (!above->m_files.empty()) {
      return folderStep ? above->m_files.front().get() : above->m_files.back().get();
    }
  }
  return nullptr;
}

cSfFile::cSfFile(cSfDir* parent, std::string name, uint64_t size, uint64_t position)
    : cSfEntity(parent, std::move(name)), m_size(size), m_position(position)
{
}

cSfDir::cSfDir(const char* rootPath) : cSfEntity(nullptr, checkedRootName(rootPath)) {}

cSfDir::cSfDir(cSfDir* parent, std::string name) : cSfEntity(parent, std::move(name)) {}

bool cSfDir::list(SfFilter fileFilter, SfFilter folderFilter, void* callerWord)
{
  // Filters act only while a folder is being read. A listed folder ignores the filters of later
  // calls until it is cleared, so callers should keep to one set per tree.
  if (m_listed) return true;
  const std::string folder = path_add_slash(getFullPath());
  cFindDir find;
  int result = find.findFirst(folder, cFindDir::eFilesAndFolders, eIoReportQuietNoData);
  // No entry and a failed search end alike, with the folder still unlisted.
  if (result <= 0) return false;
  uint64_t acceptedFiles = 0;
  for (; result > 0; result = find.findNext()) {
    const std::string name = find.getName();
    const std::string fullPath = folder + name;
    if (find.isFolder()) {
      if (accepts(folderFilter, name, fullPath, callerWord)) appendEntry(true, name, 0, 0);
    } else if (accepts(fileFilter, name, fullPath, callerWord)) {
      appendEntry(false, name, find.getEntry().size, acceptedFiles++);
    }
  }
  // Set even if the filters refused every entry; such a folder counts as listed with empty lists.
  m_listed = true;
  return true;
}

void cSfDir::appendEntry(bool folder, const std::string& name, uint64_t size, uint64_t position)
{
  try {
    if (folder) {
      // The node constructors are private and open to this class as member or friend, so
      // std::make_unique could not call them.
      m_subdirs.push_back(std::unique_ptr<cSfDir>(new cSfDir(this, name)));
    } else {
      m_files.push_back(std::unique_ptr<cSfFile>(new cSfFile(this, name, size, position)));
    }
  } catch (const std::bad_alloc&) {
    sdlog_assert_failed(__FILE__, __LINE__, "node");
  }
}

cSfFile* cSfDir::getFirstFile(SfFilter fileFilter, SfFilter folderFilter, void* callerWord)
{
  if (!list(fileFilter, folderFilter, callerWord)) return nullptr;
  if (!m_files.empty()) return m_files.front().get();
  if (cSfFile* found = firstFileOfSubdirsFrom(0, fileFilter, folderFilter, callerWord)) {
    return found;
  }
  // Reached when the folder has no accepted file and its walked sub-folders gave none.
  releaseFruitless();
  return nullptr;
}

cSfFile* cSfDir::getEdgeFileDeep(bool last, SfFilter fileFilter, SfFilter folderFilter,
                                 void* callerWord)
{
  if (!list(fileFilter, folderFilter, callerWord)) return nullptr;
  // Sub-folders go first because the walk visits them after the folder's own files, so the end of
  // the subtree lies there if they hold a file.
  if (cSfFile* found = edgeFileOfSubdirsBefore(m_subdirs.size(), last, fileFilter, folderFilter,
                                               callerWord)) {
    return found;
  }
  if (!m_files.empty()) return last ? m_files.back().get() : m_files.front().get();
  releaseFruitless();
  return nullptr;
}

cSfFile* cSfDir::findByPath(const std::string& relativePath, SfFilter fileFilter,
                            SfFilter folderFilter, void* callerWord, int depth)
{
  const bool listedBefore = m_listed;
  if (!list(fileFilter, folderFilter, callerWord)) return nullptr;
  const std::string first = path_first_component(relativePath);
  const std::string rest = path_after_first_component(relativePath);
  cSfFile* found = nullptr;
  const size_t sub = subdirIndexByName(first);
  // A folder wins over a file of the same name. With depth 0 the match is a miss, since descending
  // is not allowed.
  if (sub < m_subdirs.size()) {
    if (depth != 0) {
      // A negative depth is passed on unchanged and never runs out. For "X/Z/z" depth 2 becomes 1
      // in X and 0 in Z, where z is an own file; starting from 1, the search stops in X.
      return m_subdirs[sub]->findByPath(rest, fileFilter, folderFilter, callerWord,
                                        depth > 0 ? depth - 1 : depth);
    }
  } else if (rest.empty()) {
    for (const auto& file : m_files) {
      if (file->getName() != first) continue;
      found = file.get();
      break;
    }
  }
  // Only a folder that this search listed is released after a miss: nodes of a folder listed
  // before may be held by the caller (its current file) and must stay valid.
  if (found == nullptr && !listedBefore) clear();
  return found;
}

int cSfDir::removeFile(const cSfFile* file)
{
  const size_t index = fileIndex(file);
  if (index >= m_files.size()) return 0;
  // This destroys the node, so the caller's pointer dangles afterwards. Later files keep their
  // stored positions, which no longer equal their indexes.
  m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(index));
  return 1;
}

cSfFile* cSfDir::firstFile() const
{
  return m_files.empty() ? nullptr : m_files.front().get();
}

cSfFile* cSfDir::lastFile() const
{
  return m_files.empty() ? nullptr : m_files.back().get();
}

cSfDir* cSfDir::firstSubdir() const
{
  return m_subdirs.empty() ? nullptr : m_subdirs.front().get();
}

cSfFile* cSfDir::nextFile(const cSfFile* file) const
{
  const size_t index = fileIndex(file);
  // An unknown or null file has the index size(), so adding one also fails the range check.
  return index + 1 < m_files.size() ? m_files[index + 1].get() : nullptr;
}

cSfFile* cSfDir::prevFile(const cSfFile* file) const
{
  const size_t index = fileIndex(file);
  // The upper check matters: an unknown file has the index size(), and one less would wrongly give
  // the last file.
  return index < m_files.size() && index > 0 ? m_files[index - 1].get() : nullptr;
}

cSfDir* cSfDir::nextSubdir(const cSfDir* dir)
{
  const size_t index = subdirIndex(dir);
  if (index >= m_subdirs.size()) {
    clear();
    return nullptr;
  }
  return index + 1 < m_subdirs.size() ? m_subdirs[index + 1].get() : nullptr;
}

cSfDir* cSfDir::prevSubdir(const cSfDir* dir) const
{
  const size_t index = subdirIndex(dir);
  return index < m_subdirs.size() && index > 0 ? m_subdirs[index - 1].get() : nullptr;
}

// Destroys the whole subtree, so pointers into it dangle; the next list() reads the folder again.
void cSfDir::clear()
{
  m_files.clear();
  m_subdirs.clear();
  m_listed = false;
}

void cSfDir::releaseFruitless()
{
  // After a fruitless search every walked sub-folder has released itself; one still listed is
  // a skipped folder (or holds one) that a search by path opened, whose nodes the caller may
  // hold, so the folder is kept.
  for (const auto& sub : m_subdirs) {
    if (sub->isListed()) return;
  }
  clear();
}

size_t cSfDir::fileIndex(const cSfFile* file) const
{
  if (file == nullptr) return m_files.size();
  // The position is the index until a file before it is removed.
  const uint64_t hint = file->getPosition();
  // Comparing the pointer rejects both a shifted position and a file of another folder. After a is
  // removed from a and b, b still has position 1 but index 0, so the scan below finds it.
  if (hint < m_files.size() && m_files[hint].get() == file) return static_cast<size_t>(hint);
  for (size_t index = 0; index < m_files.size(); ++index) {
    if (m_files[index].get() == file) return index;
  }
  return m_files.size();
}

size_t cSfDir::subdirIndex(const cSfEntity* dir) const
{
  for (size_t index = 0; index < m_subdirs.size(); ++index) {
    if (m_subdirs[index].get() == dir) return index;
  }
  return m_subdirs.size();
}

size_t cSfDir::subdirIndexByName(const std::string& name) const
{
  for (size_t index = 0; index < m_subdirs.size(); ++index) {
    if (m_subdirs[index]->getName() == name) return index;
  }
  return m_subdirs.size();
}

// Does not release this folder itself when nothing is found; getFirstFile() does that for its own
// folder. GoForward() relies on this to keep its current node.
cSfFile* cSfDir::firstFileOfSubdirsFrom(size_t index, SfFilter fileFilter, SfFilter folderFilter,
                                        void* callerWord)
{
  for (; index < m_subdirs.size(); ++index) {
    cSfDir& sub = *m_subdirs[index];
    if (walkSkips(sub)) continue;
    if (cSfFile* found = sub.getFirstFile(fileFilter, folderFilter, callerWord)) return found;
  }
  return nullptr;
}

cSfFile* cSfDir::edgeFileOfSubdirsBefore(size_t index, bool last, SfFilter fileFilter,
                                         SfFilter folderFilter, void* callerWord)
{
  // The test uses the value before the decrement, so index 0 ends the loop before the wrapped
  // value is used.
  while (index-- > 0) {
    cSfDir& sub = *m_subdirs[index];
    if (walkSkips(sub)) continue;
    if (cSfFile* found = sub.getEdgeFileDeep(last, fileFilter, folderFilter, callerWord)) {
      return found;
    }
  }
  return nullptr;
}
