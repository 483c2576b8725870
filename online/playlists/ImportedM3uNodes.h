// The user's imported playlists: the list of stored playlists with its import entry, the walk
// that finds playlist files on the card, and the entry that plays one station of a playlist.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "internet/playlist/M3uPlaylist.h"
#include "storage/win32any/cRecursiveScan.h"

#include <string>
#include <vector>

// Where the import looks for playlist files (Windows-1251 device path).
extern const char kImportRoot[];
// The user agent of station playback.
extern const char kStationUserAgent[];

// The top-level entry "Импортированные плей листы": its import entry, then one PlaylistNode per
// stored playlist in store order.
class ImportedM3uFilesNode : public VoiceMenuNode {
public:
  ImportedM3uFilesNode(const std::string& title, const std::string& spokenLabel);
  ~ImportedM3uFilesNode() override;

  void createChildren() override;
  void removeChildren() override;
  void sayEmpty() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::vector<M3uPlaylist>& playlists() const { return m_playlists; }

private:
  std::vector<M3uPlaylist> m_playlists;
};

// Play walks the card, offers each playlist file not yet imported and stores the accepted ones.
class ImportedM3uAddNewNode : public VoiceMenuNode {
public:
  ImportedM3uAddNewNode(const std::string& title, int value);
  ~ImportedM3uAddNewNode() override;

  void execute() override;
  VoiceMenuNodeKind nodeKind() override;

  // Keeps the path when its extension is exactly "M3U", "OPML", "PLS" or "M3U8"; returns 1.
  static int takeFile(ImportedM3uAddNewNode* node, const std::string& name, const std::string& path);

  const std::vector<std::string>& foundPaths() const { return m_foundPaths; }
  const std::vector<std::string>& foundNames() const { return m_foundNames; }

private:
  // The parsed playlists worth offering, in walk order.
  std::vector<M3uPlaylist> candidates();

  int m_value;
  std::vector<std::string> m_foundPaths;
  std::vector<std::string> m_foundNames;
};

// The import's card walk: every file goes to ImportedM3uAddNewNode::takeFile.
class cM3USearch : public cRecursiveScan {
public:
  explicit cM3USearch(ImportedM3uAddNewNode* owner);

protected:
  bool OnDirEnter(const std::string& relativePath, const std::string& name, const std::string& fullPath) override;
  bool OnDirLeave(const std::string& relativePath, const std::string& name, const std::string& fullPath) override;
  bool OnFile(const std::string& relativePath, const std::string& name, const std::string& fullPath,
              uint64_t size) override;

private:
  ImportedM3uAddNewNode* m_owner;
};

// One station, stream or feed of an imported playlist; Play plays it until Stop.
class ImportedM3uStationNode : public VoiceMenuNode {
public:
  // The title is the entry's name in Windows-1251.
  explicit ImportedM3uStationNode(const M3uRecord& entry);
  ~ImportedM3uStationNode() override;

  void execute() override;
  void sayEmpty() override;
  VoiceMenuNodeKind nodeKind() override;

  const M3uRecord& entry() const { return m_entry; }

private:
  M3uRecord m_entry;
};

// Adds a PlaylistNode(name, guid, raw content, type, original file) to `parent` (texts UTF-8).
void addPlaylistNode(VoiceMenuNode* parent, const std::string& name, const std::string& guid,
                     const std::string& rawContent, const std::string& type, const std::string& originalFile);

// The navigator's maker of the imported-playlists entry, installed at start-up.
VoiceMenuNode* makeImportedM3uFilesNode(const std::string& title1251);
