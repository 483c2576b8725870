#include "documents/ODT/cDocZipArchive.h"

#include "app/win32any/io_path.h"

#include <minizip/unzip.h>

#include <sys/stat.h>

#include <iostream>

namespace {

unzFile archiveOf(void* archive) { return static_cast<unzFile>(archive); }

constexpr int kExactCase = 1;
constexpr int kAnyCase = 2;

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
  return m_archive != nullptr;
}

void cDocZipArchive::close()
{
  if (m_archive != nullptr) unzClose(archiveOf(m_archive));
  m_archive = nullptr;
}

bool cDocZipArchive::locate(const std::string& name)
{
  if (m_archive == nullptr || name.empty()) return false;
  return unzLocateFile(archiveOf(m_archive), name.c_str(), kExactCase) == UNZ_OK ||
         unzLocateFile(archiveOf(m_archive), name.c_str(), kAnyCase) == UNZ_OK;
}

bool cDocZipArchive::read(const std::string& name, std::string& bytes)
{
  bytes.clear();
  if (!locate(name)) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(archiveOf(m_archive), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.uncompressed_size > kMaxEntrySize) return false;
  if (unzOpenCurrentFile(archiveOf(m_archive)) != UNZ_OK) return false;
  char block[16384];
  int got = 0;
  bool tooLarge = false;
  while ((got = unzReadCurrentFile(archiveOf(m_archive), block, sizeof block)) > 0) {
    // The recorded size may lie; the data decides.
    if (bytes.size() + static_cast<size_t>(got) > kMaxEntrySize) {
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
