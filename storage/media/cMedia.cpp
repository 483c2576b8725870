/*
 * Keeps the shared list of storage media and gives each medium an identity, a root folder and a
 * cached list of books. _enumMedias rebuilds the list: the internal card and the offline books
 * come from fixed roots, while external cards, USB disks and CDs are asked from the board bridge
 * and must pass initMedia. The selection methods copy a list entry over the current object.
 * Settings hold the type and id but no mount point, so a medium loaded from them gets its mount
 * point by being matched against the list.
 */
#include "storage/media/cMedia.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/utils/guid.h"
#include "app/utils/md5.h"
#include "app/win32any/file_io.h"
#include "platform/com/com.h"
#include "platform/wince/lasterror.h"
#include "storage/win32any/path_utils.h"

#include <algorithm>
#include <cstring>

// Shared by all cMedia objects. _enumMedias clears it, so a pointer obtained from
// findFirstRemovable must not be kept across an enumeration.
std::vector<cMedia> g_mediaList;

namespace {

constexpr int kDiskNamesSize = 64;
constexpr int kIdentitySize = 100;
constexpr DWORD kUsbIdReadLimit = 128;
constexpr const char* kUsbIdFile = "~usb.id";
constexpr const char* kUsbIdFallback = "Quorvane 2014";

const char* describeName(int type)
{
  // Indexed by the media type, so the names must stay in the order of the enum.
  static const char* const names[] = {"TypeUnknown", "ExtCard", "Usb", "Cd", "IntCard", "OfflineBooks"};
  return type >= 0 && type <= eMediaTypeOfflineBooks ? names[type] : "?";
}

// Guards the tables of recording folder names and ids: they are indexed only after this test.
bool isRecordFolder(int recFolderType)
{
  return recFolderType >= eRecFolderMemo && recFolderType <= eRecFolderLineIn;
}

// The ";"-joined volume names the bridge reports for a kind of disk; empty when none.
std::vector<std::string> diskNames(bool (cBoardCtl::*query)(char*, int))
{
  char buffer[kDiskNamesSize] = {};
  if (!(cBoardCtl::getInstance(true).*query)(buffer, sizeof buffer)) return {};
  // Ends the text even if the bridge has filled the whole buffer.
  buffer[sizeof buffer - 1] = '\0';
  std::vector<std::string> names;
  const std::string joined(buffer);
  size_t start = 0;
  // "a;;b" gives "a", skips the empty piece and gives "b". The min turns "no further separator"
  // into the text's length, so after the last name start lies beyond it and the loop ends.
  while (start <= joined.size()) {
    const size_t end = std::min(joined.find(';', start), joined.size());
    if (end > start) names.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Appends the disks of one kind that can be initialised; logs the others.
void appendDisks(enMediaType type, bool (cBoardCtl::*query)(char*, int), const char* failureFormat)
{
  for (const std::string& name : diskNames(query)) {
    cMedia medium(type, eRecFolderNone, "/" + name);
    if (medium.initMedia(false))
      g_mediaList.push_back(medium);
    else
      sdlog_error(failureFormat, "cMedia::_enumMedias", medium.getMountPoint().c_str());
  }
}

// The id of an external card: the MD5 of its manufacturer id text followed by its serial.
std::string cardId(const std::string& manufacturerId, const std::string& serialNumber)
{
  // Saved settings hold ids made from this text, so joining the parts differently would make known
  // cards look new.
  const std::string identity = manufacturerId + serialNumber;
  return guid_to_hex32(md5_of(identity.data(), identity.size()));
}

}  // namespace

cMedia::cMedia(enMediaType type, int recFolderType, std::string mountPoint, std::string id)
    : m_type(type), m_recFolderType(recFolderType), m_mountPoint(std::move(mountPoint)), m_id(std::move(id))
{
}

std::string cMedia::getRoot() const
{
  if (isRecordFolder(m_recFolderType)) return path_add_slash(m_mountPoint) + kRecordFolderNames[m_recFolderType];
  return m_mountPoint;
}

std::string cMedia::getGuid() const
{
  // A recording folder answers with its fixed id from the table, whatever m_id holds.
  if (isRecordFolder(m_recFolderType)) return kRecordFolderIds[m_recFolderType];
  return m_id;
}

std::string cMedia::describe(const char* prefix) const
{
  std::string text = "Media: type: ";
  text += describeName(m_type);
  text += ", GUID " + getGuid() + ", mountpoint " + m_mountPoint;
  if (prefix == nullptr) return text;
  return std::string(prefix) + " " + text;
}

void cMedia::logDescription(const char* prefix) const
{
  sdlog_message("%s", describe(prefix).c_str());
}

std::string cMedia::getRecTmpPath() const
{
  // Built on the mount point and not on getRoot, so the recording folders of one medium share a
  // single temporary file.
  return path_add_slash(m_mountPoint) + "REC.tmp";
}

std::string cMedia::recFolderName(int recFolderType)
{
  return isRecordFolder(recFolderType) ? kRecordFolderNames[recFolderType] : "";
}

std::string cMedia::getRecFolderNameUtf8() const
{
  return cp1251_to_utf8_str(recFolderName(m_recFolderType));
}

// CDs, the internal card and offline books need no id and succeed at once. A USB disk succeeds
// through its id file; if that fails, the result is false whatever the checks below find. An
// external card must be present before its identity is asked for.
bool cMedia::initMedia(bool sayErrors)
{
  // Registered before the medium is accessed, and it stays registered when the initialisation
  // fails.
  media_roots_add(getRoot());
  switch (m_type) {
    case eMediaTypeCd:
    case eMediaTypeIntCard:
    case eMediaTypeOfflineBooks:
      m_id.clear();
      return true;
    case eMediaTypeUsb:
      if (initUsbId()) return true;
      break;
    default:
      break;
  }
  if (io_media_missing(getRoot().c_str(), sayErrors ? eIoReportAll : eIoReportSilent)) return false;
  if (m_type == eMediaTypeExtCard && initExtCardId()) return true;
  sdlog_error("%s: user_exsdinfo succeeded failed", "cMedia::initMedia");
  return false;
}

// The id is stored on the disk itself, so the disk keeps it when it is mounted under another name.
// A disk without the file gets a new GUID written to it.
bool cMedia::initUsbId()
{
  const std::string idPath = path_add_slash(m_mountPoint) + kUsbIdFile;
  // A disk seen for the first time has no id file yet: that is no failure to announce.
  if (is_regular_file(idPath, eIoReportQuietMissing, false)) {
    FileDescriptor* file = nullptr;
    if (f_open_a(&file, idPath.c_str(), OPEN_EXISTING, eIoReportAll) != 1) return false;
    // One byte longer than the read limit and zero-filled, so the text stays terminated after a
    // full read.
    char text[kUsbIdReadLimit + 1] = {};
    DWORD read = 0;
    // The id is shorter than the limit, so the read comes up short; a file that cannot be
    // read at all still marks a known disk, whose id then stays unset.
    f_read(file, text, kUsbIdReadLimit, &read, eIoReportQuietNoData);
    // Stops at the first zero byte, if there is one, and otherwise takes all the bytes read.
    if (read > 0) m_id.assign(text, strnlen(text, read));
    f_close(file);
    return true;
  }
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, idPath.c_str(), CREATE_ALWAYS | IO_OPEN_WRITE, eIoReportAll) != 1) return false;
  GUID guid {};
  std::string id;
  if (SUCCEEDED(CoCreateGuid(&guid))) {
    id = guid_to_hex32(guid.Data1, guid.Data2, guid.Data3, guid.Data4);
  } else {
    SDLOG_ASSERT(!"CoCreateGuid");
    id = kUsbIdFallback;
  }
  const int written = f_write(file, id.data(), static_cast<DWORD>(id.size()), nullptr);
  // m_id is set only after the write and the close have succeeded; an id that did not reach the
  // disk could not be recognised next time.
  if (f_close_status(file, written) != 1) return false;
  m_id = id;
  return true;
}

bool cMedia::initExtCardId()
{
  char manufacturerId[kIdentitySize] = {};
  char serialNumber[kIdentitySize] = {};
  if (!cBoardCtl::getInstance(true).userExsdinfo(manufacturerId, serialNumber)) {
    sdlog_error("%s: GetVolumeNameForVolumeMountPointA returned %d", "cMedia::initMedia",
                static_cast<int>(GetLastError()));
    return false;
  }
  manufacturerId[kIdentitySize - 1] = '\0';
  serialNumber[kIdentitySize - 1] = '\0';
  m_id = cardId(manufacturerId, serialNumber);
  return true;
}

// Returns the number of books, or -1 when the walk fails, in which case `out` is left untouched.
// The result is cached until `force` asks for a new walk.
int cMedia::scanBooks(std::vector<MediaBookEntry>* out, bool force)
{
  if (force || !m_booksScanned) {
    m_books.clear();
    // Reset before the walk, so a failed one, which may leave a partial list, is repeated on the
    // next call.
    m_booksScanned = false;
    cRecursiveBookFinder finder(&m_books);
    if (!finder.run(getRoot(), eIoReportQuietNoData, 2)) return -1;
    m_booksScanned = true;
  }
  if (out != nullptr) *out = m_books;
  return static_cast<int>(m_books.size());
}

// `n` counts from 1. Returns 1 with both outputs set, 0 when there is no such book and -1 when the
// scan fails; the outputs change only on 1.
int cMedia::getBook(int n, std::string& bookGuid, std::string& path)
{
  const int count = scanBooks(nullptr, false);
  if (count < 1) return count;
  if (n < 1 || n > count) return 0;
  bookGuid = m_books[n - 1].guid;
  path = m_books[n - 1].path;
  return 1;
}

void cMedia::loadFromSettings(const char* prefix)
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  const std::string key(prefix);
  // A stored value outside the enum is pulled to its nearest end, for example 9 to 5, so the cast
  // yields a known type.
  m_type = static_cast<enMediaType>(std::clamp(settings->getInt((key + "_media_type").c_str(), 1), 0, 5));
  m_recFolderType = eRecFolderNone;
  if (m_type != eMediaTypeIntCard) m_id = settings->getString((key + "_media_ID").c_str(), "");
}

void cMedia::saveToSettings(const char* prefix) const
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  const std::string key(prefix);
  settings->setInt((key + "_media_type").c_str(), m_type, false);
  if (m_type == eMediaTypeIntCard)
    settings->setInt("rec_folder_type", m_recFolderType, false);
  else
    settings->setString(key + "_media_ID", m_id);
}

// 0 steps back and 1 forward, both wrapping round; 2 takes the first entry and 3 the last. A
// medium that is not in the list becomes the first entry. False means the list is empty and
// nothing has changed.
bool cMedia::selectNeighbour(int direction)
{
  if (g_mediaList.empty()) return false;
  const int count = static_cast<int>(g_mediaList.size());
  int index = 0;
  if (findIndex(*this, index)) {
    switch (direction) {
      // Adding count keeps the dividend from going negative: with three media, index 0 gives (0 +
      // 3 - 1) % 3 = 2, the last one.
      case 0: index = (index + count - 1) % count; break;
      case 1: index = (index + 1) % count; break;
      case 2: index = 0; break;
      case 3: index = count - 1; break;
      default: break;
    }
  }
  *this = g_mediaList[static_cast<size_t>(index)];
  return true;
}

bool cMedia::selectFirstUsb()
{
  for (const cMedia& medium : g_mediaList) {
    if (medium.m_type != eMediaTypeUsb) continue;
    *this = medium;
    return true;
  }
  return false;
}

// Stricter than findIndex, since the mount point must match as well.
bool cMedia::operator==(const cMedia& other) const
{
  return m_type == other.m_type && m_mountPoint == other.m_mountPoint && getGuid() == other.getGuid();
}

// Rebuilds the list with the requested kinds. The order of the blocks is the order in which
// selectNeighbour steps through the media: internal card, offline books, external card, USB, CD.
void cMedia::_enumMedias(bool extCard, bool usb, bool cd, bool intCard, bool offlineBooks)
{
  g_mediaList.clear();
  cBoardCtl::getInstance(true);
  media_roots_clear();
  media_roots_add("/Internal Card");
  if (intCard) {
    const int recFolderType =
        std::clamp(cSettingsRuntime::getInstance(true)->getInt("rec_folder_type", 0), 0, int{eRecFolderNone});
    g_mediaList.emplace_back(eMediaTypeIntCard, recFolderType, kRecordsRoot);
    // Added by hand, because the internal card and the offline books do not pass through
    // initMedia, which registers the other roots.
    media_roots_add(g_mediaList.back().getRoot());
  }
  if (offlineBooks) {
    g_mediaList.emplace_back(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId);
    media_roots_add(g_mediaList.back().getRoot());
  }
  if (extCard) {
    const std::vector<std::string> names = diskNames(&cBoardCtl::userGetExtDisk);
    if (!names.empty()) {
      // Only the first external disk reported is used, unlike USB disks and CDs, which are all
      // tried.
      cMedia medium(eMediaTypeExtCard, eRecFolderNone, "/" + names.front());
      if (medium.initMedia(false)) g_mediaList.push_back(medium);
    }
  }
  if (usb) appendDisks(eMediaTypeUsb, &cBoardCtl::userGetUsbDisk, "%s: USB media init error: %s");
  if (cd) appendDisks(eMediaTypeCd, &cBoardCtl::userGetCdDisk, "%s: CD media init error: %s");
}

// Leaves the mount point out, so a medium loaded from settings is found, as is a disk now mounted
// under another name. The first match wins, and `index` is untouched when there is none.
bool cMedia::findIndex(const cMedia& medium, int& index)
{
  for (size_t i = 0; i < g_mediaList.size(); ++i) {
    if (g_mediaList[i].m_type == medium.m_type && g_mediaList[i].m_id == medium.m_id) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

cMedia* cMedia::findFirstRemovable(bool wantExtCard, bool wantUsb, bool reEnumerate)
{
  // This replaces the whole list, so the internal card, offline books and CDs are gone from it
  // until an enumeration asks for them again.
  if (reEnumerate) _enumMedias(true, true, false, false, false);
  for (cMedia& medium : g_mediaList) {
    if ((wantExtCard && medium.m_type == eMediaTypeExtCard) || (wantUsb && medium.m_type == eMediaTypeUsb))
      return &medium;
  }
  return nullptr;
}
