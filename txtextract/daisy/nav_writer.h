// Writes the navigation file of a DAISY book.
#pragma once

#include "txtextract/daisy/daisy_book.h"
#include "txtextract/daisy/nav_builder.h"

#include <string>
#include <vector>

enum eDaisyWrite {
  eDaisyWritten,
  eDaisyWriteCannotCreate,
  eDaisyWriteFailed,  // created, but a write or the close failed
  eDaisyWriteCardFull,  // the card had no room for the file (nothing of it is left)
};

// Whether a navigation file found its card full since the last reset (on this thread).
void daisy_nav_full_reset();
bool daisy_nav_met_full_card();

// Creates or truncates the file at a Windows-1251 device path and writes the plan's header
// and records in one pass; a file that could not be written whole is removed.
eDaisyWrite WriteDaisyNavFile(const std::string& destination, const DaisyNavPlan& plan,
                              const SmilClipList& clips);

// Plans the records of a book (`progress` before each record, `withGroups` for DAISY 2.02) and
// writes them; false with the failure text, if any, in `errorText`.
bool WriteDaisyNavigationFile(const DaisyBookMeta& meta, const SmilClipList& clips,
                              const NavEntryMap& entries, const std::string& destination, bool withGroups,
                              const DaisyBuildProgress& progress, std::string& errorText);

// The text of a failed write; empty when the failure has none.
std::string daisy_write_error_text(eDaisyWrite result, const std::string& destination);
