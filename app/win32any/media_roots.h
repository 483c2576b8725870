// The media roots table: the device paths at which the storage media begin ("/Internal Card"
// first, then the record and offline-book folders, the cards, USB disks and CD). Storage
// fills it while it builds its media list; the file layer reads it to tell whether a failed
// path lies on a medium that is gone.
#pragma once

#include <functional>
#include <string>
#include <vector>

// At most this many roots are kept; each root holds at most 259 bytes.
constexpr size_t MEDIA_ROOTS_MAX = 10;

// Returns a copy of the table, in the order it was filled.
std::vector<std::string> media_roots();

// Empties the table; storage calls it before it rebuilds the table.
void media_roots_clear();

// Appends a root; false when the table is full or the root is empty or too long.
bool media_roots_add(const std::string& root);

// Fills the table when the file layer finds it empty.
using MediaRootsBuilder = std::function<void()>;

// Registers the builder (storage's media enumeration); an empty function restores the
// default, which lists "/Internal Card" and "/External Card".
void media_roots_set_builder(MediaRootsBuilder builder);

// Runs the builder when the table is empty, leaving the thread's last error as it was.
void media_roots_build_if_empty();
