#include "documents/ODT/cDocZipArchive.h"

#include "app/win32any/io_path.h"

#include <minizip/unzip.h>

#include <sys/stat.h>

#include <iostream>

namespace {

unzFile archiveOf(void* archive) { return static_cast<unzFile>(archive); }

std::string foldedCase(const std::string& name)
{
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace

bool cDocZipArchive::open(const std::string& devicePath)
{
  close();
  std::string hostPath;
  if (!io_host_path(devicePath, hostPath)) return false;
  // A pipe or device named like a book would block the reader or give no seeks.
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  m_archive = unzOpen64(hostPath.c_str());
  if (m_archive == nullptr) return false;
  indexEntries();
  return true;
}

void cDocZipArchive::close()
{
  if (m_archive != nullptr) unzClose(archiveOf(m_archive));
  m_archive = nullptr;
  m_exact.clear();
  m_anyCase.clear();
}

void cDocZipArchive::indexEntries()
{
  unzFile archive = archiveOf(m_archive);
  char name[1024];
  for (int at = unzGoToFirstFile(archive); at == UNZ_OK; at = unzGoToNextFile(archive)) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // A name longer than the buffer is cut by minizip; such an entry is not looked up.
    if (info.size_filename >= sizeof name) continue;
    unz64_file_pos place{};
    if (unzGetFilePos64(archive, &place) != UNZ_OK) break;
    const sEntryPlace entry{place.pos_in_zip_directory, place.num_of_file};
    // The first entry of a name is the one found, as a directory walk would find it.
    m_exact.emplace(name, entry);
    m_anyCase.emplace(foldedCase(name), entry);
  }
}

bool cDocZipArchive::locate(const std::string& name)
{
  if (m_archive == nullptr || name.empty()) return false;
  auto found = m_exact.find(name);
  if (found == m_exact.end()) {
    found = m_anyCase.find(foldedCase(name));
    if (found == m_anyCase.end()) return false;
  }
  unz64_file_pos place{found->second.directoryOffset, found->second.entryNumber};
  return unzGoToFilePos64(archiveOf(m_archive), &place) == UNZ_OK;
}

bool cDocZipArchive::recordedSize(const std::string& name, uint64_t& size)
{
  size = 0;
  if (!locate(name)) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(archiveOf(m_archive), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  size = info.uncompressed_size;
  return true;
}

bool cDocZipArchive::read(const std::string& name, std::string& bytes, size_t maxSize)
{
  bytes.clear();
  if (!locate(name)) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(archiveOf(m_archive), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.uncompressed_size > maxSize) return false;
  if (unzOpenCurrentFile(archiveOf(m_archive)) != UNZ_OK) return false;
  char block[16384];
  int got = 0;
  bool tooLarge = false;
  while ((got = unzReadCurrentFile(archiveOf(m_archive), block, sizeof block)) > 0) {
    // The recorded size may lie; the data decides.
    if (bytes.size() + static_cast<size_t>(got) > maxSize) {
      tooLarge = true;
      break;
    }
    bytes.append(block, static_cast<size_t>(got));
  }
  // Closing after the whole entry was read checks its checksum.
  const int closed = unzCloseCurrentFile(archiveOf(m_archive));
  if (tooLarge || got != 0 || closed != UNZ_OK) {
    bytes.clear();
    return false;
  }
  return true;
}

eZipMimetype ReadZipMimetype(const std::string& devicePath, std::string& mimetype)
{
  mimetype.clear();
  cDocZipArchive archive;
  if (!archive.open(devicePath)) {
    std::cout << "ERROR: Can not open file " << devicePath << std::endl;
    return eZipMimetype::eUnreadable;
  }
  uint64_t size = 0;
  if (!archive.recordedSize("mimetype", size) || size > kMaxMimetypeSize) {
    std::cout << "ERROR: Can not find file mimetype in " << devicePath << std::endl;
    return eZipMimetype::eOtherType;
  }
  // The entry claims a small size; one that inflates to more, or not at all, is damage.
  if (!archive.read("mimetype", mimetype, kMaxMimetypeSize)) {
    std::cout << "ERROR: Can not read file mimetype in " << devicePath << std::endl;
    return eZipMimetype::eUnreadable;
  }
  return eZipMimetype::eRead;
}

std::string ReadZipMimetype(const std::string& devicePath)
{
  cDocZipArchive archive;
  if (!archive.open(devicePath)) {
    std::cout << "ERROR: Can not open file " << devicePath << std::endl;
    return {};
  }
  std::string mimetype;
  if (!archive.read("mimetype", mimetype)) {
    std::cout << "ERROR: Can not find file mimetype in " << devicePath << std::endl;
    return {};
  }
  return mimetype;
}
