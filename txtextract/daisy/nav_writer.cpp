#include "txtextract/daisy/nav_writer.h"

#include "app/win32any/io_path.h"
#include "txtextract/daisy/daisy_texts.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

eDaisyWrite WriteDaisyNavFile(const std::string& destination, const DaisyNavPlan& plan,
                              const SmilClipList& clips)
{
  std::string hostPath;
  if (!io_host_path(destination, hostPath)) return eDaisyWriteCannotCreate;
  std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
  if (!file) return eDaisyWriteCannotCreate;
  uint8_t bytes[DAISY_NAV_RECORD_BYTES];
  daisy_nav_encode_header(plan.header, bytes);
  file.write(reinterpret_cast<const char*>(bytes), DAISY_NAV_HEADER_BYTES);
  cDaisyNavRecords records(plan, clips);
  DaisyNavRecord record;
  while (file && records.next(record)) {
    daisy_nav_encode_record(record, bytes);
    file.write(reinterpret_cast<const char*>(bytes), DAISY_NAV_RECORD_BYTES);
  }
  file.close();
  if (file) return eDaisyWritten;
  // A card that filled up leaves a short file; the reader must never find half a book.
  std::error_code ignored;
  std::filesystem::remove(hostPath, ignored);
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
