// The thread ledger as the start-up tests read it: a mark of the registrations so far, and the
// latest entry of a name registered after a mark.
#pragma once

#include "platform/thrledger/thrledger.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The latest ledger entry of that name registered after `since`.
inline std::optional<ThrLedgerEntry> startupLedgerEntry(const std::string& name, uint64_t since)
{
  std::vector<ThrLedgerEntry> entries(256);
  entries.resize(ThrLedgerSnapshot(entries.data(), entries.size()));
  std::optional<ThrLedgerEntry> latest;
  for (const ThrLedgerEntry& entry : entries) {
    if (entry.registration > since && entry.name == name) latest = entry;
  }
  return latest;
}

// The registration mark of the latest entry, 0 when the ledger is empty.
inline uint64_t startupLedgerMark()
{
  ThrLedgerEntry entries[256];
  const size_t count = ThrLedgerSnapshot(entries, 256);
  return count == 0 ? 0 : entries[count - 1].registration;
}
