/*
 * Supplies the default behaviour of a menu entry and the callbacks its web session uses. Parents
 * own their children through raw pointers: adding hands a node over, and removing it or destroying
 * the parent deletes it. The constructor puts the node's own address into its web session as the
 * user of the callbacks. The progress and data callbacks ask the keyboard whether to abort,
 * leaving Play, Left and Right to the navigator.
 */
#include "internet/menu/VoiceMenuNode.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "app/text/cu_convert.h"
#include "app/text/text_paths.h"
#include "app/win32any/win_files.h"
#include "sound/messages/message_file.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

namespace {

// Break kind of the menu's transfers: Play, Left and Right stay for the navigator.
constexpr int kNodeBreakKind = 1;

std::wstring nodeTempPath(const std::string& title)
{
  const std::string path = "/Internal Card/RUNTIME/" + escape_file_name(title, 260) + ".tmp";
  return cp1251_to_wstring(path);
}

// The shared break rule takes a pending Play, Left or Right for this kind; the menu's transfers
// leave them for the navigator, which acts on them once the transfer is over.
bool nodeBreakCheck(bool takeStop)
{
  const int key = kbd_peek_key(0, false);
  if (key == eScanPlay || key == eScanJoystickLeft || key == eScanJoystickRight) return false;
  return kbd_is_break_key(key, kNodeBreakKind, takeStop);
}

}  // namespace

VoiceMenuNode::VoiceMenuNode(const std::string& title, const std::string& spokenLabel)
    : m_title(title), m_spokenLabel(spokenLabel), m_tempPath(nodeTempPath(title))
{
  m_webContext.logCallback = nodeWebLog;
  m_webContext.logUser = this;
  m_webContext.verbose = 1;
  m_webContext.progressCallback = nodeProgressBreak;
  m_webContext.dataCallback = nodeDataContinue;
  m_webContext.callbackUser = this;
}

VoiceMenuNode::~VoiceMenuNode()
{
  deleteChildren();
  // A node that fetched nothing into it may still find no file; that is normal.
  if (m_tempPathUsed) win_delete_file_a(cu_unicode_to_cp1251(m_tempPath).c_str());
}

std::string VoiceMenuNode::title() const { return m_title; }

std::string VoiceMenuNode::spokenLabel() const { return m_spokenLabel; }

void VoiceMenuNode::createChildren() {}

// The base keeps its children, so a list left upwards still holds the same nodes unless a derived
// class drops them here.
void VoiceMenuNode::removeChildren() {}

void VoiceMenuNode::execute()
{
  // The title is spoken when there is no label or when playing it returns 0.
  if (m_spokenLabel.empty() || SayMessageFileOrUrl(m_spokenLabel.c_str(), true) == 0)
    InetPlayer::say(InetPlayer::instance(), m_title);
}

bool VoiceMenuNode::onRight() { return false; }

void VoiceMenuNode::sayEmpty() { SayMessageOrSignal("MSGID_LIST_EMPTY", true); }

void VoiceMenuNode::contextMenu() { BeepSignal(eSignalError); }

bool VoiceMenuNode::isRemoved() { return false; }

void VoiceMenuNode::onLeave() {}

VoiceMenuNodeKind VoiceMenuNode::nodeKind() { return eNodePlain; }

int VoiceMenuNode::onProgress(int, int) { return 0; }

void VoiceMenuNode::addChild(VoiceMenuNode* child)
{
  if (child == nullptr) return;
  // From here on this node deletes the child, so a node may be added to only one parent and only
  // once.
  child->m_parent = this;
  m_children.push_back(child);
}

VoiceMenuNode* VoiceMenuNode::child(int index) const
{
  if (index < 0 || index >= childCount()) return nullptr;
  return m_children[static_cast<size_t>(index)];
}

int VoiceMenuNode::childCount() const { return static_cast<int>(m_children.size()); }

VoiceMenuNode* VoiceMenuNode::parent() const { return m_parent; }

void VoiceMenuNode::deleteChildren()
{
  // Taken out first so that a child's destructor never sees a half-emptied list.
  std::vector<VoiceMenuNode*> children;
  children.swap(m_children);
  for (VoiceMenuNode* node : children) delete node;
}

void VoiceMenuNode::removeChildAt(unsigned index)
{
  if (index >= m_children.size()) return;
  VoiceMenuNode* node = m_children[index];
  // Erased before the delete, so that the child's destructor finds a parent list without it.
  m_children.erase(m_children.begin() + index);
  delete node;
}

void nodeWebLog(int, unsigned, const char* text, void*)
{
  sdlog_print("%s", text != nullptr ? text : "");
}

void nodeWebLogKinds(int priority, unsigned codePage, const char* text, void* user)
{
  nodeWebLog(priority, codePage, text, user);
}

int nodeProgressBreak(void*, int64_t, int64_t, int64_t, int64_t)
{
  // The two callbacks answer in opposite senses: here 1 aborts, in nodeDataContinue 0 does.
  return nodeBreakCheck(false) ? 1 : 0;
}

int nodeDataContinue(void*, const char*, size_t)
{
  return nodeBreakCheck(true) ? 0 : 1;
}

int nodeProgressForward(void* node, int done, int total)
{
  if (node == nullptr) return 0;
  // The pointer must have been passed in as a VoiceMenuNode*, since the cast back from void*
  // cannot adjust a pointer to another class.
  return static_cast<VoiceMenuNode*>(node)->onProgress(done, total);
}

std::string sanitizeLabel(const std::string& text)
{
  std::string result = text;
  for (char& c : result) {
    // The cast is needed where char is signed: there the byte 0xA0 reads as -96 and would never
    // equal 0xA0.
    if (c == '\t' || c == '\n' || c == '"' || static_cast<unsigned char>(c) == 0xA0) c = ' ';
  }
  return result;
}
