// What a conversion gathers from a DAISY book before it builds the navigation file: the audio
// clips of the SMIL files in reading order, the navigation points keyed by their order in the
// book, and the book's metadata.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A text that many clips share (their audio file, their SMIL file): kept once.
using SharedText = std::shared_ptr<const std::string>;

// One audio clip of a SMIL file.
struct SmilClip {
  std::string id;              // the par's id (SMIL 1.0: its text element's); UTF-8
  int32_t clip_begin_ms = -1;  // in the audio file
  int32_t clip_end_ms = -1;
  SharedText file;             // the audio file's Windows-1251 device path
  SharedText smilKey;          // the SMIL file that names the clip, as daisy_smil_key gives it
  // The ids that links may name to reach this clip, each followed by a zero byte: every
  // element of the SMIL file for which this is the first clip at or after it (a seq, a par,
  // the par's text or audio). Elements inside a par count from the par's start, so that a
  // text written after the audio still finds its own par's clip. A conversion loads its SMIL
  // files with only the ids that its links name.
  std::string anchors;
};

// Calls `visit` with each anchor of a clip, in document order.
template <class Visit>
void daisy_for_each_anchor(const SmilClip& clip, Visit visit)
{
  const std::string_view all(clip.anchors);
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    visit(all.substr(start, end - start));
    start = end + 1;
  }
}

// The clips of a book in reading order. A long book has tens of thousands: they are kept in
// blocks that never move, so that the list grows without copying or doubling its memory.
using SmilClipList = std::deque<SmilClip>;

// One navigation point: a heading, page, group or any other point of the NCC or NCX.
struct NavEntry {
  std::string className;  // DAISY 3 "class" attribute
  int classIndex = 0;     // its index in the NCX class table, 0 none
  std::string id;
  std::string label;           // UTF-8
  std::string sourceFile;      // the link before its first "#", as written (UTF-8)
  std::string sourceFragment;  // the link after its first "#"
  std::string smilKey;         // the linked SMIL file, as daisy_smil_key gives it
  int level = -1;              // -1 none, 0..5 heading levels 1..6, 6 page, 7 group
  int page = 0;                // page number, 0 none
};

// Entries by DAISY 3 playOrder or DAISY 2.02 position in the body; walked in ascending order.
// A DAISY 3 page target may share its playOrder with the heading that starts on that page:
// both are kept, the page first, so the heading's class still counts.
using NavEntryMap = std::multimap<int, NavEntry>;

// Looks texts up by views, without making strings of them.
struct DaisyTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The fragments that the links of a book name, by SMIL file (as daisy_smil_key gives it). A
// SMIL file holds an id for nearly every element, few of which any link names: a conversion
// that knows its links keeps only the anchors they name.
using DaisyFragmentSet = std::unordered_set<std::string, DaisyTextHash, std::equal_to<>>;
using DaisyLinkTargets = std::unordered_map<std::string, DaisyFragmentSet>;

struct DaisyBookMeta {
  std::string author;  // UTF-8
  std::string title;   // UTF-8
  std::string charset;
  int max_depth = 0;
  int page_count = 0;
  int group_count = 0;
};
