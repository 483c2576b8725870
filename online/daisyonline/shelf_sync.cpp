// The root's bookshelf synchronisation, run right after log-on.
#include "online/daisyonline/DaisyOnlineChoiceNode.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/speakable_cp1251.h"
#include "online/daisyonline/DaisyOnlineClient.h"
#include "online/daisyonline/DaisyOnlineContentNode.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/waits/SoundLoopThread.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <memory>

namespace {

constexpr char kSoundsFolder[] = "/Internal Card/sounds";

bool listed(const std::vector<TextTriple>& items, const std::string& contentId)
{
  return std::any_of(items.begin(), items.end(), [&](const TextTriple& item) { return item.first == contentId; });
}

// The pointer leads into the vector passed in and is valid only until that is refilled; null when
// the id is unknown.
const InetBookShelfEntry* stored(const std::vector<InetBookShelfEntry>& books, const std::string& contentId)
{
  for (const InetBookShelfEntry& book : books)
    if (book.contentId == contentId) return &book;
  return nullptr;
}

}  // namespace

// Brings both shelves together in three passes: issued books the device lacks are added, stored
// books the service does not list are issued or deleted, and books marked for removal are
// returned. False means that the list could not be had, that Stop ended the run, or that some step
// failed.
bool DaisyOnlineChoiceNode::shelveBackSync()
{
  static const char kName[] = "DaisyOnlineChoiceNode::shelveBackSync";
  // The stored rows are looked up by this normalised address, so each storage call here has to use
  // it rather than m_serverUrl.
  const std::string libref = path_normalize(m_serverUrl);
  m_shelfSyncAnnounced = false;

  std::optional<std::vector<TextTriple>> answer = m_client->getContentList("issued", 0, -1, false);
  // No answer must end the run here. An empty list is a valid answer, and with it the second pass
  // deletes each stored book that is not waiting to be issued.
  if (!answer) {
    SayMessageOrSignal("MSGID_GET_SHELVE_FAILED", true);
    return false;
  }
  const std::vector<TextTriple>& issued = *answer;
  // One node for each issued item in the same order: books[i] belongs to issued[i] in the first
  // pass.
  std::vector<std::unique_ptr<DaisyOnlineContentNode>> books;
  for (const TextTriple& item : issued)
    books.push_back(std::make_unique<DaisyOnlineContentNode>(speakable_name_cp1251(item.second), item.third, item,
                                                             m_client));
  SoundLoopThread loop([](unsigned percent, unsigned total) { AloudPercent(percent, total); }, kSoundsFolder);
  loop.setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));

  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  std::vector<InetBookShelfEntry> local;
  storage->iBook_GetAll(libref, eInetBookLibrary, local);
  int errors = 0;

  // The service's bookshelf onto the device's.
  for (size_t i = 0; i < issued.size(); ++i) {
    const std::string& contentId = issued[i].first;
    if (const InetBookShelfEntry* book = stored(local, contentId)) {
      // Listed by the service yet still waiting here: the issue is sent and the mark cleared once
      // it succeeds. Stored books with another status are left alone in this pass.
      if (book->shelveStatus == eShelveToIssue) {
        announceShelfSync();
        loop.start();
        if (m_client->issueContent(contentId, true)) storage->iBook_UpdateStatus(libref, contentId, eShelveOnShelf);
        else ++errors;
      }
    } else {
      announceShelfSync();
      loop.start();
      const int resources = books[i]->updateMetadata(true);
      if (resources < 0)
        sdlog_error("%s: updateMetadata() error\n", kName);
      else if (resources == 0)
        sdlog_message("%s: empty resource list. Probably item '%s' has been removed\n", kName, contentId.c_str());
      else {
        // Starts as a success; iBook_Append reports back through it, below zero for a stop and
        // zero for a failed title.
        int title = 1;
        storage->iBook_Append(books[i]->book(), eInetBookLibrary, eShelveOnShelf, true, &title);
        // Stop broke off the title's fetch, which said so: the sync ends with it.
        if (title < 0) return false;
        if (title == 0) ++errors;
      }
    }
    loop.setProgress(static_cast<uint32_t>(i), static_cast<uint32_t>(issued.size()));
  }
  loop.stop();
  loop.setPercent(0);
  // Read again so that the second pass sees the books just added and the statuses just changed.
  storage->iBook_GetAll(libref, eInetBookLibrary, local);

  // The device's books the service does not list: those added here are issued, the rest went.
  for (size_t i = 0; i < local.size(); ++i) {
    const InetBookShelfEntry& book = local[i];
    if (!listed(issued, book.contentId)) {
      // Announced as well, so that a refused issue is told rather than passed over.
      announceShelfSync();
      loop.start();
      if (book.shelveStatus == eShelveToIssue) {
        sdlog_message("%s: Добавляем книгу %s (guid %s) на книжную полку\n", kName, book.contentId.c_str(),
                      book.guid.c_str());
        if (m_client->issueContent(book.contentId, true))
          storage->iBook_UpdateStatus(libref, book.contentId, eShelveOnShelf);
        else
          ++errors;
      } else {
        // Reached by a book whose status is on shelf or to remove. The loop runs over a copy of
        // the rows, so deleting one does not disturb it.
        storage->iBook_Delete(libref, book.contentId);
      }
    }
    // Counts the books before this one: with four books it reports 0 to 3 of 4.
    loop.setProgress(static_cast<uint32_t>(i), static_cast<uint32_t>(local.size()));
  }
  loop.stop();
  loop.setPercent(0);
  // Without this reading the third pass would still meet rows the second one has deleted.
  storage->iBook_GetAll(libref, eInetBookLibrary, local);

  // Books the user marked for removal: returned while the service lists them, gone either way.
  for (size_t i = 0; i < local.size(); ++i) {
    const InetBookShelfEntry& book = local[i];
    if (book.shelveStatus == eShelveToRemove) {
      for (const TextTriple& item : issued) {
        if (item.first != book.contentId) continue;
        announceShelfSync();
        loop.start();
        if (!m_client->returnContent(book.contentId, true)) ++errors;
      }
      // The row goes even after a refused return. If the service still lists the book next time,
      // the first pass finds no row for it and adds it anew.
      storage->iBook_Delete(libref, book.contentId);
    }
    loop.setProgress(static_cast<uint32_t>(i), static_cast<uint32_t>(local.size()));
  }
  loop.stop();

  books.clear();
  // Each place that counts an error announces the synchronisation first, so a run without an
  // announcement had no errors and ends in silence.
  if (!m_shelfSyncAnnounced) return true;
  if (errors > 0) {
    SayMessageOrSignal("MSGID_ERROR", true);
    return false;
  }
  SayMessageOrSignal("MSGID_DONE", true);
  return true;
}
