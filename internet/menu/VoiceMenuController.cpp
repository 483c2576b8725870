/*
 * Keeps a cursor in the menu tree as a list, an index and a stack of the indexes left behind on
 * the way down. Moves change the cursor and then speak and trace the entry it lands on. Entering
 * pushes an index and going back pops it, so the stack follows the depth below the root. The
 * constructor also copies the online libraries into the settings, or brings them back from there
 * when the root opened empty.
 */
#include "internet/menu/VoiceMenuController.h"

#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/text/cu_convert.h"
#include "internet/nodes/LibrariesListNode.h"
#include "sound/messages/message_file.h"
#include "sound/messages/playmsg.h"

#include <algorithm>

const char kOnlineLibrariesSetting[] = "Онлайн библиотеки";

namespace {

// Titles as the nodes hold them (Windows-1251).
const std::string& onlineLibrariesTitle()
{
  static const std::string title = utf8_to_cp1251_str("Онлайн библиотеки");
  return title;
}

const std::string& importedPlaylistsTitle()
{
  static const std::string title = utf8_to_cp1251_str("Импортированные плей листы");
  return title;
}

const std::string& voiceSearchPrefix()
{
  static const std::string prefix = utf8_to_cp1251_str("Голосовой ");
  return prefix;
}

const std::string& textSearchPrefix()
{
  static const std::string prefix = utf8_to_cp1251_str("Текстовый ");
  return prefix;
}

// Read while a controller is being constructed, so it has to be installed before that to take
// effect.
ImportedPlaylistsMaker g_importedPlaylistsMaker = nullptr;

VoiceMenuNode* makeImportedPlaylistsNode()
{
  if (g_importedPlaylistsMaker) return g_importedPlaylistsMaker(importedPlaylistsTitle());
  return new VoiceMenuNode(importedPlaylistsTitle(), "");
}

void storeOnlineLibraries(VoiceMenuNode* root)
{
  for (int i = 0; i < root->childCount(); ++i) {
    VoiceMenuNode* entry = root->child(i);
    // Only the first entry with this title counts; the search ends there even if the entry is of
    // another class and nothing is stored.
    if (entry->title() != onlineLibrariesTitle()) continue;
    if (auto* libraries = dynamic_cast<LibrariesListNode*>(entry)) {
      libraries->createChildren();
      cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
      settings->setString(kOnlineLibrariesSetting, LibrariesListNode::serialize(libraries));
      settings->flush();
    }
    return;
  }
}

void restoreOnlineLibraries(VoiceMenuNode* root)
{
  const std::string stored = cSettingsRuntime::getInstance(true)->getString(kOnlineLibrariesSetting, "");
  auto* libraries = new LibrariesListNode(onlineLibrariesTitle(), "");
  // On success the root owns the node and deletes it with its other children; after a failed
  // restore it is still ours to delete.
  if (LibrariesListNode::restore(libraries, stored)) root->addChild(libraries);
  else delete libraries;
}

}  // namespace

void setImportedPlaylistsMaker(ImportedPlaylistsMaker maker)
{
  g_importedPlaylistsMaker = maker;
}

VoiceMenuController::VoiceMenuController(VoiceMenuNode* root) : m_root(root), m_currentList(root)
{
  m_root->createChildren();
  storeOnlineLibraries(m_root);
  // The playlists entry has to be added after this test: with it in the list the count would never
  // be 0 and the stored libraries would not come back.
  if (m_root->childCount() == 0) restoreOnlineLibraries(m_root);
  m_root->addChild(makeImportedPlaylistsNode());
}

VoiceMenuController::~VoiceMenuController() = default;

VoiceMenuNode* VoiceMenuController::current() const
{
  return m_currentList->child(m_index);
}

std::string VoiceMenuController::itemPhrase()
{
  VoiceMenuNode* entry = current();
  if (entry == nullptr) return std::string();
  return entry->title() + " " + utf8_to_cp1251_str("элемент ") + std::to_string(m_index + 1) +
         utf8_to_cp1251_str(" из ") + std::to_string(m_currentList->childCount());
}

void VoiceMenuController::trace()
{
  RetailMsgLog(kTagVoiceMenuController, "DEBUG", cu_cp1251_to_cp866(itemPhrase()));
}

void VoiceMenuController::sayCurrent()
{
  VoiceMenuNode* entry = current();
  if (entry == nullptr) return;
  InetPlayer::stop(InetPlayer::instance());
  const std::string label = entry->spokenLabel();
  const std::string phrase = itemPhrase();
  if (label.empty()) {
    InetPlayer::say(InetPlayer::instance(), phrase);
    return;
  }
  // The phrase begins with the title, so this tests how the title starts.
  if (phrase.compare(0, voiceSearchPrefix().size(), voiceSearchPrefix()) == 0) {
    SayMessageOrSignal("MSGID_VOICE_SEARCH_ITEM_PRE", true);
  } else if (phrase.compare(0, textSearchPrefix().size(), textSearchPrefix()) == 0) {
    SayMessageOrSignal("MSGID_TEXT_SEARCH_ITEM_PRE", true);
  }
  // A label that cannot be played still leaves the item said.
  if (SayMessageFileOrUrl(label.c_str(), true) == 0) InetPlayer::say(InetPlayer::instance(), phrase);
}

bool VoiceMenuController::next()
{
  VoiceMenuNode* entry = current();
  if (entry == nullptr) return false;
  entry->onLeave();
  // With 3 entries, index 2 goes on to 0; previous() takes 0 back to 2.
  m_index = m_index + 1 >= m_currentList->childCount() ? 0 : m_index + 1;
  trace();
  sayCurrent();
  return true;
}

bool VoiceMenuController::previous()
{
  VoiceMenuNode* entry = current();
  if (entry == nullptr) return false;
  entry->onLeave();
  m_index = m_index <= 0 ? m_currentList->childCount() - 1 : m_index - 1;
  trace();
  sayCurrent();
  return true;
}

bool VoiceMenuController::enter()
{
  VoiceMenuNode* entry = current();
  if (entry == nullptr) return false;
  if (entry->nodeKind() == eNodeLeaf) {
    activate();
    return true;
  }
  entry->createChildren();
  // The cursor has not moved yet, so an entry that opens empty leaves the user where they were.
  if (entry->childCount() == 0) {
    trace();
    entry->sayEmpty();
    return false;
  }
  m_positions.push_back(m_index);
  m_currentList = entry;
  m_index = 0;
  sayCurrent();
  trace();
  return true;
}

bool VoiceMenuController::back()
{
  if (current() == nullptr) return false;
  bool moved = false;
  VoiceMenuNode* parent = m_currentList->parent();
  if (parent != nullptr) {
    m_currentList->removeChildren();
    m_currentList = parent;
    // The index pushed by enter() puts the user back on the entry they opened: entered from index
    // 3, the parent list resumes at 3.
    m_index = m_positions.empty() ? 0 : m_positions.back();
    if (!m_positions.empty()) m_positions.pop_back();
    sayCurrent();
    moved = true;
  }
  trace();
  return moved;
}

bool VoiceMenuController::home()
{
  // Climbs level by level so that each list left on the way gets its removeChildren().
  while (VoiceMenuNode* parent = m_currentList->parent()) {
    m_currentList->removeChildren();
    m_currentList = parent;
    if (!m_positions.empty()) m_positions.pop_back();
  }
  m_index = 0;
  trace();
  sayCurrent();
  return true;
}

void VoiceMenuController::activate()
{
  VoiceMenuNode* entry = current();
  if (entry == nullptr) return;
  if (entry->nodeKind() == eNodeList) enter();
  else entry->execute();
}

void VoiceMenuController::contextMenu()
{
  VoiceMenuNode* entry = current();
  if (entry == nullptr) return;
  entry->contextMenu();
  if (!entry->isRemoved()) return;
  // This deletes the entry, so it must not be used from here on. The next entry slides into the
  // same index; only when the last one goes does the index step back, as from 2 to 1 when 3
  // entries become 2. Removing a sole entry leaves index 0 and nothing to say.
  m_currentList->removeChildAt(static_cast<unsigned>(m_index));
  if (m_index >= m_currentList->childCount()) m_index = std::max(0, m_index - 1);
  sayCurrent();
}

bool VoiceMenuController::currentHandlesRight()
{
  VoiceMenuNode* entry = current();
  return entry != nullptr && entry->onRight();
}
