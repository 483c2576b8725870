/*
 * Packs files one at a time into a new zip archive and deletes the archive if it is not completed.
 * The constructor creates the file, addFile streams one source into one entry, and finish writes
 * the archive's directory. A non-null m_zip marks the archive as open; finish and abandon both
 * reset it, after which addFile and finish throw. A failure while an entry is written, or
 * destruction without finish, goes through abandon.
 */
#include "storage/logs/cLogZipWriter.h"

#include "app/win32any/io_path.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kIoError = "I/O error";
constexpr size_t kChunkBytes = 64 * 1024;

// Opens the archive only when no file of that name exists, so that an archive is never
// replaced; minizip's other file operations work on the FILE this returns.
voidpf openNewOnly(voidpf, const void* filename, int mode)
{
  if ((mode & ZLIB_FILEFUNC_MODE_CREATE) == 0) return nullptr;
  // The "x" makes fopen fail if the file already exists, with no gap between check and creation.
  return std::fopen(static_cast<const char*>(filename), "wbx");
}

std::string hostPathOf(const std::string& devicePath, const std::string& failure)
{
  std::string hostPath;
  if (!io_host_path(devicePath, hostPath)) throw cZipException(kIoError, failure);
  return hostPath;
}

// The entry's date: the file's last change in local time.
zip_fileinfo entryInfo(time_t modified)
{
  zip_fileinfo info {};
  struct tm local {};
  localtime_r(&modified, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  // tm_year counts from 1900, so 124 becomes 2024; the month stays 0 to 11, as minizip expects.
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return info;
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

cLogZipWriter::cLogZipWriter(const std::string& archivePath)
    : m_hostPath(hostPathOf(archivePath, "Bad output stream"))
{
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = &openNewOnly;
  m_zip = zipOpen2_64(m_hostPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  // A constructor that throws runs no destructor, so an existing archive that blocked the name is
  // not deleted.
  if (m_zip == nullptr) throw cZipException(kIoError, "Bad output stream");
}

cLogZipWriter::~cLogZipWriter()
{
  abandon();
}

void cLogZipWriter::addFile(const std::string& path, const std::string& entryName)
{
  if (m_zip == nullptr) throw cZipException(kIoError, "Archive is closed");
  const std::string source = hostPathOf(path, "Cannot open " + path);
  std::unique_ptr<FILE, FileCloser> input(std::fopen(source.c_str(), "rb"));
  struct stat status {};
  if (!input || ::fstat(::fileno(input.get()), &status) != 0) {
    // Nothing has been written yet, so the archive stays open and further files can be added.
    throw cZipException(kIoError, "Cannot open " + path);
  }
  const zip_fileinfo info = entryInfo(status.st_mtime);
  // From 4294967295 bytes on, an entry's size no longer fits the 32-bit zip fields.
  const int zip64 = static_cast<uint64_t>(status.st_size) >= 0xffffffffu ? 1 : 0;
  if (zipOpenNewFileInZip64(m_zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_BEST_COMPRESSION, zip64) != ZIP_OK) {
    abandon();
    throw cZipException(kIoError, "Cannot add entry " + entryName);
  }
  std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
  size_t count = 0;
  while ((count = std::fread(chunk.get(), 1, kChunkBytes, input.get())) > 0) {
    if (zipWriteInFileInZip(m_zip, chunk.get(), static_cast<unsigned>(count)) != ZIP_OK) {
      abandon();
      throw cZipException(kIoError, "Cannot write entry " + entryName);
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  const bool readFailed = std::ferror(input.get()) != 0;
  if (zipCloseFileInZip(m_zip) != ZIP_OK || readFailed) {
    abandon();
    throw cZipException(kIoError, readFailed ? "Cannot read " + path : "Cannot write entry " + entryName);
  }
}

void cLogZipWriter::finish()
{
  if (m_zip == nullptr) throw cZipException(kIoError, "Archive is closed");
  const int closed = zipClose(m_zip, nullptr);
  // zipClose frees the handle even when it fails, so it is forgotten before the result is checked;
  // otherwise the destructor would close it again.
  m_zip = nullptr;
  if (closed != ZIP_OK) {
    ::unlink(m_hostPath.c_str());
    throw cZipException(kIoError, "Cannot finish the archive");
  }
}

void cLogZipWriter::abandon()
{
  if (m_zip == nullptr) return;
  zipClose(m_zip, nullptr);
  m_zip = nullptr;
  ::unlink(m_hostPath.c_str());
}
