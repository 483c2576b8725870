#include "txtextract/daisy/nav_writer.h"

#include "app/win32any/io_path.h"
#include "txtextract/daisy/daisy_texts.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Records go out in blocks of this many, one write each.
constexpr size_t kNavRecordsPerBlock = 64;

// Writes all of `bytes`; false on any error (a full card among them).
bool writeAllNavBytes(int fd, const uint8_t* bytes, size_t size)
{
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool writeNavBlocks(int fd, const DaisyNavPlan& plan, const SmilClipList& clips)
{
  std::vector<uint8_t> block(kNavRecordsPerBlock * DAISY_NAV_RECORD_BYTES);
  daisy_nav_encode_header(plan.header, block.data());
  size_t used = DAISY_NAV_HEADER_BYTES;
  cDaisyNavRecords records(plan, clips);
  DaisyNavRecord record;
  while (records.next(record)) {
    if (used + DAISY_NAV_RECORD_BYTES > block.size()) {
      if (!writeAllNavBytes(fd, block.data(), used)) return false;
      used = 0;
    }
    daisy_nav_encode_record(record, block.data() + used);
    used += DAISY_NAV_RECORD_BYTES;
  }
  return writeAllNavBytes(fd, block.data(), used);
}

}  // namespace

eDaisyWrite WriteDaisyNavFile(const std::string& destination, const DaisyNavPlan& plan,
                              const SmilClipList& clips)
{
  std::string hostPath;
  if (!io_host_path(destination, hostPath)) return eDaisyWriteCannotCreate;
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return eDaisyWriteCannotCreate;
  bool written = false;
  try {
    written = writeNavBlocks(fd, plan, clips);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  if (::close(fd) != 0) written = false;
  if (written) return eDaisyWritten;
  // A card that filled up leaves a short file; the reader must never find half a book.
  ::unlink(hostPath.c_str());
  return eDaisyWriteFailed;
}

std::string daisy_write_error_text(eDaisyWrite result, const std::string& destination)
{
  if (result != eDaisyWriteCannotCreate) return {};
  return daisy_text(eDaisyTextCreate) + daisy_speakable(destination);
}

bool WriteDaisyNavigationFile(const DaisyBookMeta& meta, const SmilClipList& clips,
                              const NavEntryMap& entries, const std::string& destination, bool withGroups,
                              const DaisyBuildProgress& progress, std::string& errorText)
{
  DaisyNavPlan plan;
  if (!PlanDaisyNavFile(meta, clips, entries, withGroups, progress, plan)) return false;
  const eDaisyWrite written = WriteDaisyNavFile(destination, plan, clips);
  errorText = daisy_write_error_text(written, destination);
  return written == eDaisyWritten;
}
