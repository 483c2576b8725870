// The internet menu's tree: every entry (catalogue section, station, library, track ...) is a
// VoiceMenuNode or derived from it. A node owns its children; the navigator calls the virtual
// operations below, whose defaults suit a plain entry that only speaks its title.
#pragma once

#include "internet/webclient/web_client.h"

#include <string>
#include <vector>

// How Play and Right treat a node.
enum VoiceMenuNodeKind : int {
  eNodePlain = 0,  // Play executes, Right opens
  eNodeLeaf = 1,   // Play and Right both execute
  eNodeList = 2,   // Play and Right both open
};

class VoiceMenuNode {
public:
  // `title` and `spokenLabel` are Windows-1251; the label is a path or URL of an audio file that
  // is played in place of the synthesised title (empty for most nodes).
  explicit VoiceMenuNode(const std::string& title, const std::string& spokenLabel = std::string());
  // Deletes the subtree and the file at the temp path.
  virtual ~VoiceMenuNode();

  VoiceMenuNode(const VoiceMenuNode&) = delete;
  VoiceMenuNode& operator=(const VoiceMenuNode&) = delete;

  virtual std::string title() const;
  virtual std::string spokenLabel() const;
  // Fills the child list when the user opens the node; a node that has children may keep them.
  virtual void createChildren();
  // Called on a list node when the user leaves it upwards.
  virtual void removeChildren();
  // The node's action: speaks the title, or plays the spoken label.
  virtual void execute();
  // True when the node took the Right key itself.
  virtual bool onRight();
  // Spoken when opening produced no children.
  virtual void sayEmpty();
  // The ContextMenu key; the base gives the error signal.
  virtual void contextMenu();
  // Asked after contextMenu: true makes the navigator delete the node from its list.
  virtual bool isRemoved();
  // Called before the cursor moves away from this entry to the next or previous one.
  virtual void onLeave();
  virtual VoiceMenuNodeKind nodeKind();
  // Progress of a long operation of the node; non-zero asks it to stop.
  virtual int onProgress(int done, int total);

  // A null child is ignored; otherwise the child joins this list as its last entry.
  void addChild(VoiceMenuNode* child);
  // Null for an index outside 0 .. count - 1.
  VoiceMenuNode* child(int index) const;
  int childCount() const;
  VoiceMenuNode* parent() const;
  // Deletes every child in list order and empties the list.
  void deleteChildren();
  // Deletes the child at the index; an index not below the count changes nothing.
  void removeChildAt(unsigned index);

  // "/Internal Card/RUNTIME/" + the escaped title + ".tmp", as a device path. Only a node that
  // asked for it can have written the file, so only such a node deletes it again: a tree of
  // thousands of entries would otherwise search the runtime folder once per node as it goes.
  const std::wstring& tempPath()
  {
    m_tempPathUsed = true;
    return m_tempPath;
  }

  // The node's web session, already wired to the node's log and key-break callbacks.
  SivracatalogApiContext m_webContext;

protected:
  std::string m_title;
  std::string m_spokenLabel;
  std::wstring m_tempPath;
  bool m_tempPathUsed = false;
  VoiceMenuNode* m_parent = nullptr;
  std::vector<VoiceMenuNode*> m_children;
};

// The web-context callbacks every node starts with.
// Writes the text as one program log line, whatever the priority and code page.
void nodeWebLog(int priority, unsigned codePage, const char* text, void* user);
// The same effect; the YouTube nodes use it.
void nodeWebLogKinds(int priority, unsigned codePage, const char* text, void* user);
// Non-zero (abort) when Stop or a player event is pending; Stop stays pending. Play, Left and
// Right stay pending without breaking; any other pending key is taken and dropped.
int nodeProgressBreak(void* user, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);
// 0 (abort) when a break is pending, taking a pending Stop; 1 otherwise.
int nodeDataContinue(void* user, const char* data, size_t count);

// The node's onProgress(done, total); given to long operations with the node as user.
int nodeProgressForward(void* node, int done, int total);

// A copy with tabs, line feeds, double quotes and no-break spaces (0xA0) made blanks.
std::string sanitizeLabel(const std::string& text);

// The one speaker of the internet menu: node code stops it before it speaks or plays something
// new. It holds a BASS channel only when one was given to it.
class InetPlayer {
public:
  static InetPlayer& instance();
  // Speaks the Windows-1251 text with the narrator profile; returns when it ended or broke off.
  static void say(InetPlayer& speaker, const std::string& text1251);
  // Stops the channel it holds, if any.
  static void stop(InetPlayer& speaker);

  unsigned channel = 0;
};

// The trace line "[level] tag: text\n" (text Windows-1251) as UTF-16 with "\r\n" instead of
// the "\n", or the fixed warning line when the UTF-16 text with its terminator has 128
// characters or more.
std::wstring retailMsgLine(const std::string& tag, const char* level, const std::string& text1251);
// Writes retailMsgLine to the debug output (not to the program log).
void RetailMsgLog(const std::string& tag, const char* level, const std::string& text1251);

// The trace tags of the internet menu's units.
extern const std::string kTagVoiceMenuController;
extern const std::string kTagOPDSCatalogNode;
extern const std::string kTagLibrariesListNode;
extern const std::string kTagInternetRadiostationNode;
extern const std::string kTagFMRadiostationNode;
extern const std::string kTagImportedM3uFilesNode;
extern const std::string kTagSpeechRecognitionAPI;
