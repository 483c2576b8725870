/*
 * Plans a book's records and streams them to disk through one reused block, then sorts the outcome
 * into written, not created, failed or card full. A file that was opened but not written whole is
 * closed first and then removed. A full card is also remembered per thread until
 * daisy_nav_full_reset, since the boolean result of WriteDaisyNavigationFile does not tell it from
 * other failures.
 */
#include "txtextract/daisy/nav_writer.h"

#include "app/win32any/io_path.h"
#include "txtextract/daisy/daisy_texts.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// Records go out in blocks of this many, one write each.
constexpr size_t kNavRecordsPerBlock = 64;

thread_local bool t_metFullCard = false;

bool cardFull(int error) { return error == ENOSPC || error == EDQUOT; }

// False on any failed write (a full card among them).
bool writeNavBlocks(std::FILE* file, const DaisyNavPlan& plan, const SmilClipList& clips)
{
  // The first block opens with the header and so takes one record less: at 512 and 1020 bytes, 63
  // records fill 64772 of the 65280 bytes and a 64th no longer fits.
  std::vector<uint8_t> block(kNavRecordsPerBlock * DAISY_NAV_RECORD_BYTES);
  daisy_nav_encode_header(plan.header, block.data());
  size_t used = DAISY_NAV_HEADER_BYTES;
  cDaisyNavRecords records(plan, clips);
  DaisyNavRecord record;
  while (records.next(record)) {
    if (used + DAISY_NAV_RECORD_BYTES > block.size()) {
      if (std::fwrite(block.data(), 1, used, file) != used) return false;
      used = 0;
    }
    daisy_nav_encode_record(record, block.data() + used);
    used += DAISY_NAV_RECORD_BYTES;
  }
  return std::fwrite(block.data(), 1, used, file) == used;
}

}  // namespace

eDaisyWrite WriteDaisyNavFile(const std::string& destination, const DaisyNavPlan& plan,
                              const SmilClipList& clips)
{
  std::string hostPath;
  if (!io_host_path(destination, hostPath)) return eDaisyWriteCannotCreate;
  std::FILE* file = std::fopen(hostPath.c_str(), "wbe");
  if (file == nullptr) {
    if (!cardFull(errno)) return eDaisyWriteCannotCreate;
    t_metFullCard = true;
    return eDaisyWriteCardFull;
  }
  // The blocks are the buffer: each goes to the file in one write.
  std::setvbuf(file, nullptr, _IONBF, 0);
  bool written = false;
  bool full = false;
  try {
    // Cleared so that an ENOSPC left by earlier work is not taken for the cause of this failure.
    errno = 0;
    written = writeNavBlocks(file, plan, clips);
    full = !written && cardFull(errno);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  errno = 0;
  // The close can still report an error, so the file counts as written only after it succeeds.
  if (std::fclose(file) != 0) {
    full = full || cardFull(errno);
    written = false;
  }
  if (written) return eDaisyWritten;
  // A card that filled up leaves a short file; the reader must never find half a book.
  std::remove(hostPath.c_str());
  if (!full) return eDaisyWriteFailed;
  t_metFullCard = true;
  return eDaisyWriteCardFull;
}

void daisy_nav_full_reset() { t_metFullCard = false; }

bool daisy_nav_met_full_card() { return t_metFullCard; }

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
  // A failed plan returns before any file is touched and leaves errorText as it was.
  if (!PlanDaisyNavFile(meta, clips, entries, withGroups, progress, plan)) return false;
  const eDaisyWrite written = WriteDaisyNavFile(destination, plan, clips);
  errorText = daisy_write_error_text(written, destination);
  return written == eDaisyWritten;
}
