// The cursor with which the user walks the internet menu's tree by keys: the list the user is
// in, the entry the user is on and the way back up. Every move speaks the new entry with its
// place in the list.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <deque>
#include <string>

class VoiceMenuController {
public:
  // Opens the root and completes its top level (the stored online libraries when the
  // catalogue offered nothing, the imported playlists always); speaks nothing.
  explicit VoiceMenuController(VoiceMenuNode* root);
  // Deletes no node: the root belongs to the caller.
  ~VoiceMenuController();

  VoiceMenuController(const VoiceMenuController&) = delete;
  VoiceMenuController& operator=(const VoiceMenuController&) = delete;

  void sayCurrent();
  // Moves within the current list with wrap-around; false on an empty list.
  bool next();
  bool previous();
  // Opens the current entry, or executes it when it is a leaf.
  bool enter();
  // One level up; false at the root.
  bool back();
  // Up to the root's first entry.
  bool home();
  // Play on the current entry.
  void activate();
  // ContextMenu on the current entry; an entry that removed itself leaves the list.
  void contextMenu();
  // Whether the current entry takes the Right key itself.
  bool currentHandlesRight();
  // "<title> элемент <index + 1> из <count>" in Windows-1251; empty without a current entry.
  std::string itemPhrase();

  VoiceMenuNode* currentList() const { return m_currentList; }
  int index() const { return m_index; }
  VoiceMenuNode* current() const;

private:
  void trace();

  VoiceMenuNode* m_root;
  VoiceMenuNode* m_currentList;
  int m_index = 0;
  std::deque<int> m_positions;
};

// The settings value that keeps the online libraries for runs without the catalogue.
extern const char kOnlineLibrariesSetting[];

// Makes the imported-playlists entry from its Windows-1251 title. Its class lives above this
// library, which installs it at start-up; without one the entry is a plain node that opens empty.
using ImportedPlaylistsMaker = VoiceMenuNode* (*)(const std::string& title1251);
void setImportedPlaylistsMaker(ImportedPlaylistsMaker maker);
