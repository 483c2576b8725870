/*
 * Wraps one minizip handle, kept as a void pointer, and reads single entries from it. A caller
 * opens the archive, makes an entry current with locate, then asks for its details or reads it,
 * either raw or unpacked. The current entry is state inside the handle, so each locate changes
 * what the later calls work on. Without an open archive these calls return false.
 */
#include "txtextract/zip/zip_archive.h"

#include "txtextract/frame/zip_file_functions.h"

#include "app/win32any/io_path.h"

#include <minizip/unzip.h>

#include <sys/stat.h>

namespace {

// minizip's own block; its progress steps are small enough for a long chapter.
constexpr size_t kBlock = 512;
// minizip's switch for names compared without regard to case.
constexpr int kAnyCase = 2;

unzFile archiveOf(void* archive) { return static_cast<unzFile>(archive); }

}  // namespace

bool cZipArchive::open(const char* devicePath)
{
  // Releases an earlier archive first, so the object can be reused and a failed open leaves it
  // closed.
  close();
  std::string hostPath;
  if (devicePath == nullptr || !io_host_path(devicePath, hostPath)) return false;
  // A pipe or device would block the reader or give no seeks.
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  zlib_filefunc64_def functions = txt_zip_file_functions();
  m_archive = unzOpen2_64(hostPath.c_str(), &functions);
  return m_archive != nullptr;
}

void cZipArchive::close()
{
  if (m_archive != nullptr) unzClose(archiveOf(m_archive));
  // Clearing the pointer lets close run again, as the destructor does, without freeing the handle
  // twice.
  m_archive = nullptr;
}

bool cZipArchive::locate(const std::string& name)
{
  return m_archive != nullptr && unzLocateFile(archiveOf(m_archive), name.c_str(), kAnyCase) == UNZ_OK;
}

bool cZipArchive::currentInfo(int& method, uint64_t& size)
{
  unz_file_info64 info{};
  if (m_archive == nullptr ||
      unzGetCurrentFileInfo64(archiveOf(m_archive), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  // Both outputs are written only on success.
  method = static_cast<int>(info.compression_method);
  size = info.uncompressed_size;
  return true;
}

bool cZipArchive::readCurrentRaw(size_t max, std::string& bytes)
{
  unz_file_info64 info{};
  if (m_archive == nullptr ||
      unzGetCurrentFileInfo64(archiveOf(m_archive), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  // Checked before the buffer is allocated, so the size stated in the archive can't demand more
  // than `max` bytes.
  if (info.compressed_size > max) return false;
  int method = 0;
  int level = 0;
  // The final 1 asks minizip for raw data, so a compressed entry is not inflated.
  if (unzOpenCurrentFile2(archiveOf(m_archive), &method, &level, 1) != UNZ_OK) return false;
  bytes.assign(static_cast<size_t>(info.compressed_size), '\0');
  // An empty entry skips the read and counts as a success with 0 bytes.
  const int got = bytes.empty() ? 0 : unzReadCurrentFile(archiveOf(m_archive), bytes.data(), static_cast<unsigned>(bytes.size()));
  unzCloseCurrentFile(archiveOf(m_archive));
  return got >= 0 && static_cast<size_t>(got) == bytes.size();
}

bool cZipArchive::readCurrent(const std::function<bool(const char* bytes, size_t size)>& sink)
{
  if (m_archive == nullptr || unzOpenCurrentFile(archiveOf(m_archive)) != UNZ_OK) return false;
  char block[kBlock];
  int got = 0;
  bool stopped = false;
  // Zero means the end of the entry and a negative number an error; both leave the loop and are
  // told apart in the result. A 1300-byte entry needs at least three blocks.
  while ((got = unzReadCurrentFile(archiveOf(m_archive), block, sizeof block)) > 0) {
    if (!sink(block, static_cast<size_t>(got))) {
      stopped = true;
      break;
    }
  }
  // Closing after the whole entry was read checks its checksum.
  const int closed = unzCloseCurrentFile(archiveOf(m_archive));
  // A stop by the sink also gives false, so a caller that stops on purpose must remember that
  // itself.
  return !stopped && got == 0 && closed == UNZ_OK;
}
