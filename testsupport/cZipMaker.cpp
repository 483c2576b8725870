/*
 * Queues named entries in memory and writes them in one pass through minizip. add and addStored
 * return the object, so calls can be chained. write leaves the queue as it is and can be repeated
 * for another path.
 */
#include "testsupport/cZipMaker.h"

#include <minizip/zip.h>

#include <utility>

cZipMaker& cZipMaker::add(std::string name, std::string data)
{
  m_entries.push_back({std::move(name), std::move(data), false});
  return *this;
}

cZipMaker& cZipMaker::addStored(std::string name, std::string data)
{
  m_entries.push_back({std::move(name), std::move(data), true});
  return *this;
}

bool cZipMaker::write(const std::string& hostPath) const
{
  zipFile file = zipOpen64(hostPath.c_str(), APPEND_STATUS_CREATE);
  if (file == nullptr) return false;
  bool ok = true;
  for (const Entry& entry : m_entries) {
    zip_fileinfo info{};
    const int method = entry.stored ? 0 : Z_DEFLATED;
    // Once ok is false the remaining minizip calls are skipped for this and later entries.
    ok = ok && zipOpenNewFileInZip64(file, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                     entry.stored ? 0 : Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    if (ok && !entry.data.empty())
      ok = zipWriteInFileInZip(file, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(file) == ZIP_OK;
  }
  // zipClose comes first in the expression so that the handle is released even after a failed
  // entry.
  return zipClose(file, nullptr) == ZIP_OK && ok;
}
