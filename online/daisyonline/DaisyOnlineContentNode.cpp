/*
 * Previews, borrows and returns one library book from its menu entry. Play and the context menu
 * both begin with updateMetadata, which rebuilds m_book from the service, including the guid and
 * the playlist text in content. Adding, removing and reading the annotation work from that record,
 * so it has to be filled first. Menu choices come back through runMenuAction, with the node as the
 * object and the action as the context. Borrowing and returning change the service first and the
 * local storage second.
 */
#include "online/daisyonline/DaisyOnlineContentNode.h"

#include "app/log/sdlog.h"
#include "app/menus/MenuElement.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_engine.h"
#include "app/menus/settings_params.h"
#include "app/settings/cSettingsRuntime.h"
#include "books/book/inet_book_offline.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_status_aloud.h"
#include "internet/webhelpers/web_strings.h"
#include "internet/webclient/service_addresses.h"
#include "online/daisyonline/DaisyOnlineClient.h"
#include "online/daisyonline/book_playlist.h"
#include "sound/docread/cSynthFileDbSimplified.h"
#include "sound/messages/aloud.h"
#include "sound/messages/message_file.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "sound/speech/sound_types.h"
#include "storage/upkeep/storage_upkeep.h"
#include "storage/win32any/path_utils.h"

#include <vector>

namespace {

constexpr const char* kHelp = "HLPID_INTERNET_MODE";
// Keys that leave the preview playing: volume, speed, navigation and the other keys that
// would otherwise end a fragment the user only samples.
constexpr int kPreviewIgnoredKeys[] = {2,   5,   6,   7,   8,   9,   10,  11,  12,  130, 131,
                                       133, 134, 135, 136, 138, 139, 140, 141, 143, 144, 0};
// The menu's actions: m_context tells which one ran, the object is the node.
enum eContentAction { eActionAdd = 1, eActionAddAndDownload, eActionRemove, eActionAnnotation };

dbInternetBookStorage* storage() { return dbInternetBookStorage::getInstance(); }

// The cast relies on contextMenu handing `this` to EnterMenu as the object.
bool runMenuAction(int context, void* object)
{
  auto* node = static_cast<DaisyOnlineContentNode*>(object);
  int databaseId = 0;
  switch (context) {
  case eActionAdd: node->addToBookshelf(databaseId); break;
  case eActionAddAndDownload:
    // databaseId is written only when addToBookshelf returns true, so the download may be
    // requested only then.
    if (node->addToBookshelf(databaseId)) MakeInternetBookOffline(static_cast<uint32_t>(databaseId));
    break;
  case eActionRemove: node->removeFromBookshelf(); break;
  case eActionAnnotation: node->sayAnnotation(); break;
  default: break;
  }
  // Every action ends the menu.
  return false;
}

MenuElement actionItem(const char* msgid, eContentAction action)
{
  return MenuElement(nullptr, eMenuAction, msgid, nullptr, action, nullptr, nullptr, nullptr, nullptr, runMenuAction,
                     nullptr, nullptr, kHelp, 0);
}

bool answerPlay(int, void*) { return true; }

}  // namespace

// Only the content id is taken from `item`; the label URI arrives separately in `spokenLabel`. The
// client is kept as a raw pointer and must outlive the node.
DaisyOnlineContentNode::DaisyOnlineContentNode(const std::string& title, const std::string& spokenLabel,
                                               const TextTriple& item, DaisyOnlineClient* client)
    : VoiceMenuNode(title, spokenLabel), m_audioLabel(spokenLabel), m_client(client)
{
  m_book.contentId = item.first;
}

DaisyOnlineContentNode::~DaisyOnlineContentNode() = default;

// Can block on the network: the first call makes playable() fetch the clip, which is why
// m_audioLabel is mutable for this const method.
std::string DaisyOnlineContentNode::spokenLabel() const
{
  return m_audioLabel.playable();
}

// The title is said in two cases: there is no fetched clip, or SayMessageFileOrUrl returned 0 for
// it.
void DaisyOnlineContentNode::sayEntry()
{
  const std::string label = spokenLabel();
  if (label.empty() || SayMessageFileOrUrl(label.c_str(), true) == 0) InetPlayer::say(InetPlayer::instance(), m_title);
}

bool DaisyOnlineContentNode::onRight() { return false; }

bool DaisyOnlineContentNode::isRemoved() { return m_removed; }

void DaisyOnlineContentNode::onLeave() {}

VoiceMenuNodeKind DaisyOnlineContentNode::nodeKind() { return eNodeLeaf; }

// Size, guid, author and name are emptied before the early returns, so a failed refresh does not
// leave them from an earlier call. Missing metadata is tolerated and gives an empty title in the
// playlist; missing resources end the method, as there is nothing to list.
int DaisyOnlineContentNode::updateMetadata(bool quiet)
{
  m_book.libref = path_normalize(m_client->serverUrl());
  const std::optional<std::vector<DaisyContentResource>> resources = m_client->getContentResources(m_book.contentId, quiet);
  m_book.size = 0;
  m_book.guid.clear();
  m_book.author.clear();
  m_book.name.clear();
  if (!resources) return -1;
  if (resources->empty()) return 0;

  if (const std::optional<DaisyContentMetadata> metadata = m_client->getContentMetadata(m_book.contentId, quiet)) {
    // The metadata title is kept in author, and from there it becomes the playlist's #Title line;
    // name stays empty.
    m_book.author = sanitizeLabel(metadata->title);
    m_book.annotation = metadata->description;
    m_book.titleUrl = metadata->audioTitleUri;
  }
  // The body must exist before the GUID line, which is a hash of it; this call also fills
  // m_book.size.
  const std::string body = daisy_playlist_body(m_book.author, *resources, m_book.size);
  m_book.content = daisy_playlist_guid_line(body, m_book.guid) + body;
  // Counts the resources that daisy_playlist_body leaves out too, so a positive result does not
  // promise a playable line.
  return static_cast<int>(resources->size());
}

void DaisyOnlineContentNode::execute()
{
  if (updateMetadata(false) < 1) {
    SayMessageOrSignal("MSGID_ERROR", true);
    return;
  }
  const int status = storage()->iBook_Status(m_book.libref, m_book.contentId);
  if (previewBook(status)) {
    int databaseId = 0;
    addToBookshelf(databaseId);
  }
  sayEntry();
}

// True only when the status is 0 and the user confirms after the preview; low space, an unusable
// playlist, a book already added and a refusal give false.
bool DaisyOnlineContentNode::previewBook(int status)
{
  if (!check_freespace(0, 4)) {
    AloudLowSpace();
    return false;
  }
  SayMessageOrSignal("MSGID_SHELVE_PRE", true);
  std::vector<InetBookFragment> fragments;
  std::string guid;
  // A playlist can have its title lines and still no fragments, when no resource was an MP3 web
  // address; that is reported as a bad format as well.
  if (dbInternetBookStorage::parseBookContentHttp(0, m_book.content, fragments, guid) <= 0 || fragments.empty()) {
    AloudBadBookFormat(1, 0);
    return false;
  }

  cPlayFile3 player;
  player.setHelpId(kHelp);
  player.setRate(cSettingsRuntime::getInstance(true)->getRateMp3());
  player.setIgnoreKeys(kPreviewIgnoredKeys);
  for (const InetBookFragment& fragment : fragments) {
    cComplexPhrase phrase(0);
    phrase.appendMessage("MSGID_FRAGMENT");
    phrase.appendNumber(static_cast<int>(fragment.number), 0);
    phrase.flush(eSoundProfileNarrator);
    const int result = player.play(fragment.link.c_str(), 0, 0, false, false, 1, 0, 1,
                                   fragment.size ? static_cast<int64_t>(fragment.size) : -1);
    // Any other result ends the preview but not the method: the user still gets the notice or the
    // question below.
    if (result != ePlayFragmentCompleted) break;
  }

  if (status != 0) {
    SayMessageOrSignal("MSGID_ALREADY_ADDED", true);
    return false;
  }
  SayMessageOrSignal("MSGID_SHELVE_HINT", true);
  if (WaitConfirm() == 1) return true;
  // Reached only on refusal; after a confirmation the fragment cache is left in place.
  storage()->deleteFragmentCache(fragments);
  return false;
}

// Three steps: have the service issue the book, read back its "issued" list to see the book there,
// then store it locally. `databaseId` is left untouched on failure.
bool DaisyOnlineContentNode::addToBookshelf(int& databaseId)
{
  static constexpr const char* kName = "DaisyOnlineContentNode::addToBookshelf";
  // "1. Добавляем на книжную полку"
  sdlog_message("%s: 1. \xc4\xee\xe1\xe0\xe2\xeb\xff\xe5\xec \xed\xe0 \xea\xed\xe8\xe6\xed\xf3\xfe \xef\xee\xeb\xea\xf3",
                kName);
  if (!m_client->issueContent(m_book.contentId, false)) {
    SayMessageOrSignal("MSGID_ERROR", true);
    return false;
  }
  // "2. Убеждаемся, что добавили на книжную полку..."
  sdlog_message("%s: 2. \xd3\xe1\xe5\xe6\xe4\xe0\xe5\xec\xf1\xff, \xf7\xf2\xee \xe4\xee\xe1\xe0\xe2\xe8\xeb\xe8 "
                "\xed\xe0 \xea\xed\xe8\xe6\xed\xf3\xfe \xef\xee\xeb\xea\xf3...",
                kName);
  // Stays false both when the list cannot be fetched and when the id is not in it, so nothing is
  // stored locally without the service's confirmation.
  bool issued = false;
  if (const std::optional<std::vector<TextTriple>> items = m_client->getContentList("issued", 0, -1, false)) {
    for (const TextTriple& item : *items)
      if (item.first == m_book.contentId) issued = true;
  }
  if (issued) {
    // "3. Добавляем в список, прописываем статус 2"
    sdlog_message("%s: 3. \xc4\xee\xe1\xe0\xe2\xeb\xff\xe5\xec \xe2 \xf1\xef\xe8\xf1\xee\xea, "
                  "\xef\xf0\xee\xef\xe8\xf1\xfb\xe2\xe0\xe5\xec \xf1\xf2\xe0\xf2\xf3\xf1 2",
                  kName);
    storage()->iBook_UpdateStatus(m_book.libref, m_book.contentId, eShelveOnShelf);
    if (storage()->iBook_Append(m_book, eInetBookLibrary, eShelveOnShelf, false) == 1) {
      databaseId = storage()->iBook_GetDatabaseId(m_book.guid);
      return true;
    }
  }
  SayMessageOrSignal("MSGID_ERROR", true);
  return false;
}

// The service comes before the local row: if it refuses the return, the method stops and both the
// row and the menu entry stay.
void DaisyOnlineContentNode::removeFromBookshelf()
{
  static constexpr const char* kName = "DaisyOnlineContentNode::removeFromBookshelf";
  AloudWillBe("MSGID_BOOK_REMOVING");
  if (AskConfirm() != 1) return;
  const char* content = m_book.contentId.c_str();
  const char* library = m_book.libref.c_str();
  if (!m_client->returnContent(m_book.contentId, false)) {
    sdlog_warning("%s: faled to remove content '%s' from library '%s'", kName, content, library);
    SayMessageOrSignal("MSGID_ERROR", true);
    return;
  }
  sdlog_message("%s: content '%s' from library '%s' returned", kName, content, library);
  if (storage()->iBook_Delete(m_book.libref, m_book.contentId) == 1) {
    sdlog_message("%s: content '%s' from library '%s' removed", kName, content, library);
    SayMessageOrSignal("MSGID_BOOK_REMOVED", true);
  } else {
    sdlog_error("%s: failed to remove content '%s' from library '%s'", kName, content, library);
    SayMessageOrSignal("MSGID_ERROR", true);
  }
  // The service no longer lends it: the entry goes either way.
  m_removed = true;
}

// Asks the annotation service only when the record has no description. The downloaded text stays
// in a local variable, so the next call fetches it again.
void DaisyOnlineContentNode::sayAnnotation()
{
  std::string text = m_book.annotation;
  if (text.empty()) {
    // The content id is the service's text: escaped, it cannot add keys to the query.
    const std::string url = serviceAddress(eServiceDaisyAnnotation) + "/get_annotation/?server=" +
                            curlEscapeString(m_book.libref) + "&content_id=" + curlEscapeString(m_book.contentId);
    long status = 0;
    std::string body;
    GetWebPageDefault(body, url, status, "");
    if (status == 200) {
      text = body;
    } else if (status == 404) {
      SayMessageOrSignal("MSGID_BOOK_ANNOTATION_ABSENT", true);
    } else {
      AloudServerStatus(status);
      return;
    }
  }
  // Text is empty here after a 404, whose message was already spoken, or after a 200 with an empty
  // body, which ends silently.
  if (text.empty()) return;
  cSynthFileDbSimplified reader(kHelp);
  reader.playStringAsDocfileUtf8(text);
}

void DaisyOnlineContentNode::contextMenu()
{
  if (updateMetadata(false) < 1) {
    SayMessageOrSignal("MSGID_ERROR", true);
    return;
  }
  MenuElement add = actionItem("MSGID_SHELVE_ADD_MENU", eActionAdd);
  MenuElement addAndDownload = actionItem("MSGID_SHELVE_ADD_AND_DOWNLOAD_MENU", eActionAddAndDownload);
  MenuElement remove = actionItem("MSGID_BOOK_REMOVING", eActionRemove);
  MenuElement annotation = actionItem("MSGID_BOOK_ANNOTATION", eActionAnnotation);
  MenuElement equaliser = eq_settings_element();

  // The menu works on pointers to the local elements above, so they must stay in scope until
  // EnterMenu returns.
  std::vector<MenuElement*> items;
  // With a status other than these three, only the annotation and the equaliser are offered.
  switch (storage()->iBook_Status(m_book.libref, m_book.contentId)) {
  case eShelveNone: items = {&add, &addAndDownload}; break;
  case eShelveToIssue:
  case eShelveOnShelf: items = {&remove}; break;
  default: break;
  }
  items.push_back(&annotation);
  items.push_back(&equaliser);
  // The menu receives the bare array without a count, so the null pointer has to stay last.
  items.push_back(nullptr);
  MenuElement menu(items.data(), eMenuSubmenu, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, answerPlay,
                   nullptr, nullptr, kHelp, 0);
  EnterMenu(&menu, this, true, kHelp, false);
  sayEntry();
}
