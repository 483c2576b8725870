// The statements that make the tables and indexes of books2.db, grouped in the order in
// which the schema steps run them. Table and column names come only from here.
#pragma once

#include <span>

namespace runtime_schema {

// Step 1: settings, positions, last items, stations, document parameters, internet books
// and libraries, each table followed by its indexes.
std::span<const char* const> baseStatements();

// Index of internet books by their order of marking offline.
extern const char* const kMarkedOfflineOrderIndex;

// Unique index of an internet book by kind, library and content id; re-appending a book
// replaces its row only where it exists.
extern const char* const kContentIdIndex;

// Internet stations, book lists and their links, the station index and preferred networks.
std::span<const char* const> stationStatements();

// Unique index of preferred networks by SSID.
extern const char* const kNetworkIndex;

// The cache information table and its two indexes, made only when the table is missing.
std::span<const char* const> cacheInfoStatements();

// Imported playlists and their entries.
std::span<const char* const> playlistStatements();

}  // namespace runtime_schema
