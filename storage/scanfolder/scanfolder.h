// The folder tree of a folder reader: a medium's folders are listed lazily, one folder at a
// time, as the reader walks their files in a fixed order (a folder's files before its
// sub-folders, listing order kept) or looks a file up by the path it stored with a position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Decides whether a listed entry enters the tree: non-zero accepts. Gets the entry name, its
// full path and the caller word given with the operation, unchanged. A null filter accepts all.
using SfFilter = int (*)(const char* name, const char* fullPath, void* callerWord);

class cSfDir;
class cSfFile;

// A node of the tree: a file or a folder, with the folder that holds it.
class cSfEntity {
public:
  virtual ~cSfEntity() = default;
  cSfEntity(const cSfEntity&) = delete;
  cSfEntity& operator=(const cSfEntity&) = delete;

  // The folder that holds this node; null for the root.
  cSfDir* getParent() const { return m_parent; }

  // The entry name in its folder (Windows-1251); the root's is its path without a trailing
  // separator.
  const std::string& getName() const { return m_name; }

  // The node's path on the medium: the names from the root down joined with "/".
  std::string getFullPath() const;

  // The names below the root down to this node joined with "/"; "" for the root.
  std::string getRelativePath() const;

  // The name of the tree's root, its folder path.
  const std::string& getRootPath() const;

  // The next file in walk order after this node (after the whole subtree of a folder node);
  // with folderStep the first file of the next folder that holds files. Null at the end.
  cSfFile* GoForward(bool folderStep, SfFilter fileFilter = nullptr,
                     SfFilter folderFilter = nullptr, void* callerWord = nullptr);

  // The previous file in walk order before this node; with folderStep the first file of the
  // previous folder that holds files. Null at the start.
  cSfFile* GoBackward(bool folderStep, SfFilter fileFilter = nullptr,
                      SfFilter folderFilter = nullptr, void* callerWord = nullptr);

protected:
  cSfEntity(cSfDir* parent, std::string name);

private:
  cSfDir* m_parent;
  std::string m_name;
};

// A file as its folder listed it.
class cSfFile : public cSfEntity {
public:
  // The size in bytes as listed.
  uint64_t getSize() const { return m_size; }

  // The number of files accepted before this one in its folder's listing, from 0.
  uint64_t getPosition() const { return m_position; }

private:
  friend class cSfDir;
  cSfFile(cSfDir* parent, std::string name, uint64_t size, uint64_t position);

  uint64_t m_size;
  uint64_t m_position;
};

// A folder: not listed (no children) or listed (its accepted files and sub-folders, owned).
// Node pointers handed out stay valid until the folder that holds them is cleared.
class cSfDir : public cSfEntity {
public:
  // The root of a new tree over an existing folder. Throws std::runtime_error when the path
  // is null or is not a folder (a missing path is not spoken).
  explicit cSfDir(const char* rootPath);

  // Lists the folder unless it is listed: true when it is. A folder that cannot be listed, or
  // has no entries, stays not listed and is tried again on the next request.
  bool list(SfFilter fileFilter = nullptr, SfFilter folderFilter = nullptr,
            void* callerWord = nullptr);

  // Whether the folder's lists hold its content.
  bool isListed() const { return m_listed; }

  // The first file of this folder's subtree in walk order, or null; a subtree without any
  // file is released.
  cSfFile* getFirstFile(SfFilter fileFilter = nullptr, SfFilter folderFilter = nullptr,
                        void* callerWord = nullptr);

  // With last, the last file of the subtree in walk order; without, the first file of the last
  // folder of the subtree that holds files. Null (and the subtree released) when it holds none.
  cSfFile* getEdgeFileDeep(bool last, SfFilter fileFilter = nullptr,
                           SfFilter folderFilter = nullptr, void* callerWord = nullptr);

  // The file at a relative path below this folder, or null; a path that names a folder finds
  // nothing. Depth 0 searches this folder's own files, N allows N more folder levels, below 0
  // any number. A miss releases the folder where it happened only when this search listed it.
  cSfFile* findByPath(const std::string& relativePath, SfFilter fileFilter = nullptr,
                      SfFilter folderFilter = nullptr, void* callerWord = nullptr,
                      int depth = -1);

  // Deletes the node from the file list (after the file was deleted from the medium): 1 when
  // it was there, else 0.
  int removeFile(const cSfFile* file);

  // The first file of the listed folder, or null; lists nothing.
  cSfFile* firstFile() const;

  // The last file of the listed folder, or null; lists nothing.
  cSfFile* lastFile() const;

  // The first sub-folder of the listed folder, or null; lists nothing.
  cSfDir* firstSubdir() const;

  // The file after the given one in this folder, or null.
  cSfFile* nextFile(const cSfFile* file) const;

  // The file before the given one in this folder, or null.
  cSfFile* prevFile(const cSfFile* file) const;

  // The sub-folder after the given one, or null; a node that is not a sub-folder of this
  // folder clears the folder.
  cSfDir* nextSubdir(const cSfDir* dir);

  // The sub-folder before the given one, or null.
  cSfDir* prevSubdir(const cSfDir* dir) const;

  // Deletes every child (sub-folders with their subtrees) and marks the folder not listed.
  void clear();

private:
  friend class cSfEntity;
  cSfDir(cSfDir* parent, std::string name);

  void appendEntry(bool folder, const std::string& name, uint64_t size, uint64_t position);
  void releaseFruitless();
  size_t fileIndex(const cSfFile* file) const;
  size_t subdirIndex(const cSfEntity* dir) const;
  size_t subdirIndexByName(const std::string& name) const;
  cSfFile* firstFileOfSubdirsFrom(size_t index, SfFilter fileFilter, SfFilter folderFilter,
                                  void* callerWord);
  cSfFile* edgeFileOfSubdirsBefore(size_t index, bool last, SfFilter fileFilter,
                                   SfFilter folderFilter, void* callerWord);

  std::vector<std::unique_ptr<cSfDir>> m_subdirs;
  std::vector<std::unique_ptr<cSfFile>> m_files;
  bool m_listed = false;
};
