// The internet books of the device in table inet_fav_books of books2.db: the local bookshelf
// of the DAISY Online client, the requests to keep a book offline, the progress of their
// background download, each book's reading position, and the book's playlist text format.
#pragma once

#include "storage/kvradb/db_params.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class cCompexDbWrapper;

// Book types of the column booktype.
enum eInetBookType : int {
  eInetBookLibrary = 1,  // a DAISY Online library book
  eInetBookPodcast = 2,  // a podcast; always cleanable
};

// Values of the column shelve_status.
enum eInetShelveStatus : int {
  eShelveNone = 0,       // not on the bookshelf
  eShelveToIssue = 1,    // to be issued by the library at the next synchronisation
  eShelveOnShelf = 2,    // on the bookshelf
  eShelveToRemove = 3,   // to be returned to the library and deleted
};

// The reader's three lists of internet books (iBook_GetIds, iBook_SavePlayPos).
enum eInetBookList : int {
  eInetListAll = 0,         // every book on the shelf
  eInetListOffline = 1,     // queued for offline use, not downloaded yet
  eInetListDownloaded = 2,  // marked offline and completely downloaded
};

// One fragment of a book's playlist.
struct InetBookFragment {
  uint32_t bookId = 0;      // database id of the book
  std::string link;         // the fragment's HTTP URL
  uint32_t number = 0;      // 1-based position in the playlist
  uint32_t size = 0;        // bytes from the "size=" tail; 0 without one
  uint32_t duration = 0;    // milliseconds; 0 until the reader measures it
  uint32_t downloaded = 0;  // bytes in the download cache, from download_info
};

// A book to append (iBook_Append); texts UTF-8.
struct InetBookRecord {
  std::string libref;     // the issuing library
  std::string contentId;  // the library's identifier of the content
  std::string guid;       // 32 hexadecimal digits
  std::string author;
  std::string name;
  std::string content;    // the playlist text
  int32_t size = 0;       // stored, never read back
  std::string titleUrl;   // URL of the title recording; may be empty
};

// A book of a library's shelf (iBook_GetAll by libref).
struct InetBookShelfEntry {
  std::string libref;
  std::string contentId;
  std::string guid;
  int32_t shelveStatus = 0;
};

// A book's reading position (iBook_GetIds).
struct InetBookPosition {
  uint32_t id = 0;
  uint32_t fragment = 0;  // 1-based
  uint32_t offset = 0;    // milliseconds within the fragment
};

// What the cache upkeep needs of a book.
struct InetBookCacheEntry {
  uint32_t id = 0;
  std::string guid;
  std::string content;        // the playlist text
  int64_t lastAccessed = 0;   // seconds since 1970 when appended
  bool markedOffline = false;
};

// What the download check needs of a book.
struct InetBookDownloadEntry {
  uint32_t id = 0;
  std::string content;       // the playlist text
  std::string downloadInfo;  // "n1,n2,...," or empty
  uint64_t totalSize = 0;    // 0 while unknown
  uint64_t downloaded = 0;   // 0 while unknown
};

// A book of the offline download queue.
struct InetBookIncompleteEntry {
  uint32_t id = 0;
  std::string content;  // the playlist text
  std::string name;
  std::string author;
};

// Everything the reader shows of one book.
struct InetBookInfo {
  uint32_t id = 0;
  std::string guid;
  std::string name;
  std::string author;
  uint8_t bookType = 0;
  std::string content;        // the playlist text
  bool markedOffline = false;
  bool complete = false;      // downloaded equals total_size (NULL read as 0)
  uint32_t lastAccessed = 0;  // seconds since 1970 when appended
  uint64_t totalSize = 0;
  uint64_t downloaded = 0;
  uint32_t fragment = 0;      // last played fragment, 1-based
  uint32_t offset = 0;        // milliseconds within it
};

// The device folder of the books' title recordings (guid + ".mp3").
inline constexpr const char* INET_BOOK_TITLES_DIR = "/Internal Card/RUNTIME/CACHE_AUDIO_TITLES/";

// The device folder of the download cache (md5_hex(link) + ".cache").
inline constexpr const char* INET_BOOK_CACHE_DIR = "/Internal Card/RUNTIME/CACHE3/";

// Whether a text is 32 hexadecimal digits, so that it may name a file.
bool inet_book_guid_valid(const std::string& guid);

// The title recording of a book, "" when the guid may not name a file.
std::string inet_book_title_path(const std::string& guid);

// The download-cache file of a fragment's link.
std::string inet_book_cache_path(const std::string& link);

// The 32-digit guid of a 16-byte digest: four little-endian words, each as 8 upper-case digits.
std::string guid_hex(const std::array<uint8_t, 16>& digest);

class dbInternetBookStorage {
public:
  // The program's one storage, over the books2.db wrapper of the first call.
  static dbInternetBookStorage* getInstance();

  // A storage over a given wrapper (tools and tests).
  explicit dbInternetBookStorage(cCompexDbWrapper* wrapper);

  // Number of books to be issued or on the shelf; -1 on a database failure.
  int iBook_count();

  // The shelf of one library and book type in id order; false on a database failure (list empty).
  bool iBook_GetAll(const std::string& libref, int bookType, std::vector<InetBookShelfEntry>& out);

  // Every book's guid, playlist, access time and offline flag (id not filled); false on a
  // database failure (list empty).
  bool iBook_GetAll(std::vector<InetBookCacheEntry>& out);

  // Every book's id, playlist and download state; false on a database failure (list empty).
  bool iBook_GetAll(std::vector<InetBookDownloadEntry>& out);

  // Sets the shelve status of a library's content; 1 ok, 0 on a database failure.
  int iBook_UpdateStatus(const std::string& libref, const std::string& contentId, int status);

  // The shelve status of a library's content; 0 when absent or on a database failure.
  int iBook_Status(const std::string& libref, const std::string& contentId);

  // Stores a book, replacing one with the same guid or library content; says whether it was
  // new unless quiet, then fetches its title recording. 1 when committed, else 0 (also for a
  // playlist without fragments, which says nothing). `titleFetch`, when given, gets the title
  // fetch's result (InetBookHooks::getWebFile; 1 when there was none to fetch).
  int iBook_Append(const InetBookRecord& record, int bookType, int shelveStatus, bool quiet,
                   int* titleFetch = nullptr);

  // The playlist of a book and its download info; "" when absent or on a database failure,
  // the download info then left as given.
  std::string GetLgkContent2(uint32_t id, std::string& downloadInfo);

  // The same for a library's content.
  std::string GetLgkContent2ByLibrefAndContentId(const std::string& libref,
                                                 const std::string& contentId,
                                                 std::string& downloadInfo);

  // Deletes the download-cache file of each fragment; missing files are no failure.
  void deleteFragmentCache(const std::vector<InetBookFragment>& fragments);

  // Marks a book for removal (status 3); its cache files stay.
  void iBook_MarkForDelete(uint32_t id);

  // Deletes a library's content with its cache files and title recording, under the wait
  // sound; 1 ok, 0 on a database failure.
  int iBook_Delete(const std::string& libref, const std::string& contentId);

  // Positions of one of the reader's lists in id order, and the list's last played id (0 for
  // an empty list, the first id when the stored one is no longer listed).
  std::vector<InetBookPosition> iBook_GetIds(int listKind, uint32_t& lastId);

  // Stores a book's position and makes it the last played of the list.
  void iBook_SavePlayPos(int listKind, uint32_t id, uint32_t fragment, uint32_t offset);

  // The id of the book with a guid; 0 when absent or on a database failure.
  int iBook_GetDatabaseId(const std::string& guid);

  // 1 when the book is on the shelf, streamed and not marked offline; else 0.
  int iBook_canMarkPersistent(uint32_t id);

  // 1 when the book is on the shelf, marked offline and not downloaded yet; else 0.
  int iBook_canUnmarkPersistent(uint32_t id);

  // 1 when the book is on the shelf and completely downloaded; else 0.
  int iBook_isCompletelyDownloaded(uint32_t id);

  // One more than the largest order of the download queue; 1 for an empty table or on failure.
  uint32_t iBook_getNextMarkedOfflineOrder();

  // Queues the book for offline use at the end of the queue (flag set) or takes it off.
  void iBook_markPersistent(uint32_t id, bool flag);

  // Books whose cache may be removed: podcasts, and books neither on the shelf nor marked
  // offline (offline flag not filled); false on a database failure (list empty).
  bool iBook_getCleanableList(std::vector<InetBookCacheEntry>& out);

  // Splits a playlist into fragments numbered from 1 and reads its guid ("" without a
  // well-formed GUID line); the number of fragments, -1 for a text that begins with a BOM.
  static int parseBookContentHttp(uint32_t bookId, const std::string& content,
                                  std::vector<InetBookFragment>& fragments, std::string& guid);

  // parseBookContentHttp, with each fragment's downloaded bytes taken from the download info
  // when it holds exactly one number per fragment.
  static int parseBookContentHttp2(uint32_t bookId, const std::string& content,
                                   const std::string& downloadInfo,
                                   std::vector<InetBookFragment>& fragments, std::string& guid);

  // Reads one book; 1 when found, else 0.
  int iBook_GetInfo(uint32_t id, InetBookInfo& info);

  // Reads the first book matching a condition of the program's own with "?" parameters; 1
  // when a row was read, else 0.
  int iBook_GetInfo_(const char* condition, const DbParams& params, InetBookInfo& info);

  // The download queue in queue order; 1 ok, 0 on a database failure.
  int iBook_GetIncompleteList(std::vector<InetBookIncompleteEntry>& out);

  // Forgets a book's downloaded bytes and download info.
  void iBook_CleanDownloadInfo(uint32_t id);

  // Stores a book's download progress; 1 ok, 0 on a database failure.
  int iBook_UpdateIncompleteBook(uint32_t id, uint64_t downloaded, uint64_t totalSize,
                                 const std::string& downloadInfo);

  // Marks a book completely downloaded.
  void iBook_SetOffline(uint32_t id);

  // Bytes of the completely downloaded books of a type; 0 when none or on a database failure.
  uint64_t _GetFullDownloadedSize(int bookType);

private:
  cCompexDbWrapper* m_wrapper;
};
