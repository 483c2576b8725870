// One storage medium (the external card, a USB disk, a CD, the record folders or the offline
// books of the internal card): its kind, root, stable id and the books found on it; and the
// one list of media present, which the readers' choosers step through.
#pragma once

#include "storage/media/record_folders.h"
#include "storage/win32any/cRecursiveBookFinder.h"

#include <string>
#include <vector>

enum enMediaType : int {
  eMediaTypeUnknown = 0,
  eMediaTypeExtCard = 1,
  eMediaTypeUsb = 2,
  eMediaTypeCd = 3,
  eMediaTypeIntCard = 4,
  eMediaTypeOfflineBooks = 5,
};

constexpr const char* kOfflineBooksRoot = "/Internal Card/RUNTIME/OFFBOOKS";
constexpr const char* kOfflineBooksId = "26824C1AFD714197875722A8DEA00001";

class cMedia {
public:
  cMedia() = default;
  cMedia(enMediaType type, int recFolderType, std::string mountPoint, std::string id = "");
  virtual ~cMedia() = default;
  cMedia(const cMedia&) = default;
  cMedia& operator=(const cMedia&) = default;

  enMediaType getType() const { return m_type; }
  int getRecFolderType() const { return m_recFolderType; }
  void setRecFolderType(int recFolderType) { m_recFolderType = recFolderType; }
  const std::string& getMountPoint() const { return m_mountPoint; }
  // The id as stored (empty for the record folders, whose effective id is fixed).
  const std::string& getStoredId() const { return m_id; }

  // The medium's root: the record folder below the mount point for record folder types 0..3,
  // else the mount point.
  std::string getRoot() const;

  // The effective id: the fixed id of a record folder type 0..3, else the stored id.
  std::string getGuid() const;

  // "Media: type: %s, GUID %s, mountpoint %s", after the prefix and a blank when given.
  virtual std::string describe(const char* prefix = nullptr) const;

  // Writes describe() to the log.
  virtual void logDescription(const char* prefix = nullptr) const;

  // Checks the medium and makes its id; true when usable. Failures of a USB disk's id file
  // are spoken whatever sayErrors says.
  bool initMedia(bool sayErrors);

  // The temporary file of a recording in progress on this medium.
  std::string getRecTmpPath() const;

  // The record folder's name in UTF-8 ("" for none), for the keys of the recording target.
  std::string getRecFolderNameUtf8() const;

  // The Windows-1251 name of a record folder type 0..3; "" for any other value.
  static std::string recFolderName(int recFolderType);

  // The number of books on the medium, walked once and then served from the list until
  // `force`; -1 when the walk failed. Copies the list to `out` when given.
  int scanBooks(std::vector<MediaBookEntry>* out, bool force);

  // The n-th book, from 1: 1 with guid and path set; 0 when n is 0 or past the end; the count
  // itself when it is below 1.
  int getBook(int n, std::string& bookGuid, std::string& path);

  // The reader's remembered medium under a prefix ("Books", "Daisy", "Docs", "Mp3"): a key
  // (type and stored id) that selectNeighbour then resolves against the list.
  void loadFromSettings(const char* prefix);
  void saveToSettings(const char* prefix) const;

  // Replaces this medium by a list entry: 0 previous, 1 next (both wrap), 2 first, 3 last,
  // else the list's own entry for this medium (the first when it is not listed). False,
  // leaving the medium unchanged, only when the list is empty.
  bool selectNeighbour(int direction);

  // Replaces this medium by the first USB disk of the list; false when there is none.
  bool selectFirstUsb();

  // Equal types, mount points and effective ids.
  bool operator==(const cMedia& other) const;

  // Rebuilds the media list and the media roots table with the kinds asked for.
  static void _enumMedias(bool extCard, bool usb, bool cd, bool intCard, bool offlineBooks);

  // The list position of the first entry of the medium's type and stored id; false if none.
  static bool findIndex(const cMedia& medium, int& index);

  // The first external card (wantExtCard) or USB disk (wantUsb) of the list, enumerating the
  // removable kinds first when asked; null when none. Valid until the next enumeration.
  static cMedia* findFirstRemovable(bool wantExtCard, bool wantUsb, bool reEnumerate);

private:
  bool initUsbId();
  bool initExtCardId();

  enMediaType m_type = eMediaTypeUnknown;
  int m_recFolderType = eRecFolderNone;
  std::string m_mountPoint;
  std::string m_id;
  std::vector<MediaBookEntry> m_books;
  bool m_booksScanned = false;
};

// The media present, in the order of the last enumeration.
extern std::vector<cMedia> g_mediaList;
