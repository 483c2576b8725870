/*
 * Planning groups the points by SMIL file and fragment, walks the clips once, and keeps a start
 * only for clips where points begin, beside an ascending clip list for each level.
 * cDaisyNavRecords then walks the same clips again and merges them with that plan, working out
 * offsets and links as it goes. Both passes number clips by their place in the list, so the clips,
 * the plan and the entries must stay unchanged until the last record is made.
 */
#include "txtextract/daisy/nav_builder.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace {

using EntryList = std::vector<const NavEntryMap::value_type*>;

// Fragments are looked up by the anchors' views, without making strings of them.
using FragmentIndex = std::unordered_map<std::string, EntryList, DaisyTextHash, std::equal_to<>>;

// Entries by SMIL file, then by fragment; each list in ascending key order since the map is
// walked so. Clips of one file follow each other, so each clip looks its file up cheaply.
std::unordered_map<std::string, FragmentIndex> indexEntries(const NavEntryMap& entries)
{
  std::unordered_map<std::string, FragmentIndex> index;
  for (const auto& entry : entries) index[entry.second.smilKey][entry.second.sourceFragment].push_back(&entry);
  return index;
}

const EntryList* lookUp(const FragmentIndex* fragments, std::string_view fragment)
{
  if (fragments == nullptr) return nullptr;
  const auto found = fragments->find(fragment);
  return found != fragments->end() ? &found->second : nullptr;
}

// Runs once per point of a clip, in ascending key order: level bits add up, the last point sets
// the class, and the last one that has a page or a label sets those. A level 0 heading "One"
// followed by page 7 at level 6, labelled "7", gives mask 0x41, page 7 and label "7".
void apply(const NavEntry& entry, DaisyNavStart& start)
{
  start.class_index = entry.classIndex;
  if (entry.page != 0) start.page = entry.page;
  if (!entry.label.empty()) start.label = &entry.label;
  if (entry.level >= 0 && entry.level < DAISY_NAV_LEVELS) start.level_mask |= 1u << entry.level;
}

// Lengths add up over 32 bits as the file stores them; a sum past that wraps, never overflows.
uint32_t lengthOf(const SmilClip& clip)
{
  // A clip that ends before it begins moves the sum back: 3000 to 1000 adds 2^32 - 2000, which is
  // 2000 less after the wrap.
  return static_cast<uint32_t>(clip.clip_end_ms) - static_cast<uint32_t>(clip.clip_begin_ms);
}

}  // namespace

DaisyLinkTargets daisy_link_targets(const NavEntryMap& entries)
{
  DaisyLinkTargets targets;
  for (const auto& entry : entries) targets[entry.second.smilKey].insert(entry.second.sourceFragment);
  return targets;
}

bool PlanDaisyNavFile(const DaisyBookMeta& meta, const SmilClipList& clips, const NavEntryMap& entries,
                      bool withGroups, const DaisyBuildProgress& progress, DaisyNavPlan& plan)
{
  if (!daisy_nav_count_fits(clips.size())) return false;
  plan.starts.clear();
  for (std::vector<int32_t>& starts : plan.levelStarts) starts.clear();

  const auto index = indexEntries(entries);
  std::unordered_map<std::string, size_t> firstClipOfSmil;
  uint32_t sum = 0;
  EntryList matched;
  const std::string* lastSmil = nullptr;
  const FragmentIndex* fragments = nullptr;
  try {
    for (size_t i = 0; i < clips.size(); ++i) {
      if (progress) progress(i, clips.size());
      const SmilClip& clip = clips[i];
      // Added before the loop can skip a clip, so clips without points count towards the total
      // too.
      sum += lengthOf(clip);
      matched.clear();
      // Comparing pointers is enough, since the clips of one load share one key string; an equal
      // key at another address only costs another lookup.
      if (lastSmil != clip.smilKey.get()) {
        lastSmil = clip.smilKey.get();
        const auto found = index.find(*clip.smilKey);
        fragments = found != index.end() ? &found->second : nullptr;
        // A SMIL that the spine names twice has its first clip only once.
        if (fragments != nullptr && firstClipOfSmil.emplace(*clip.smilKey, i).second) {
          if (const EntryList* whole = lookUp(fragments, std::string_view()))
            matched.insert(matched.end(), whole->begin(), whole->end());
        }
      }
      if (fragments == nullptr) continue;
      daisy_for_each_anchor(clip, [&](std::string_view anchor) {
        if (const EntryList* byId = lookUp(fragments, anchor)) matched.insert(matched.end(), byId->begin(), byId->end());
      });
      if (matched.empty()) continue;
      // Entries of one key keep the map's order.
      std::stable_sort(matched.begin(), matched.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      DaisyNavStart start;
      start.clip = static_cast<uint32_t>(i);
      for (const auto* entry : matched) apply(entry->second, start);
      // Clips are visited in ascending order, so each list comes out sorted, as the forward search
      // in next() needs.
      for (int k = 0; k < DAISY_NAV_LEVELS; ++k) {
        if (start.level_mask & (1u << k)) plan.levelStarts[k].push_back(static_cast<int32_t>(i));
      }
      plan.starts.push_back(start);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  plan.header = DaisyNavHeader{};
  plan.header.audio_fragment_count = static_cast<int32_t>(clips.size());
  plan.header.max_depth = meta.max_depth;
  plan.header.has_pages = meta.page_count != 0 ? 1 : 0;
  plan.header.has_groups = withGroups && meta.group_count != 0 ? 1 : 0;
  plan.header.total_ms = static_cast<int32_t>(sum);
  daisy_nav_set_text(plan.header.title, meta.title);
  daisy_nav_set_text(plan.header.author, meta.author);
  daisy_nav_set_text(plan.header.charset, meta.charset);
  return true;
}

cDaisyNavRecords::cDaisyNavRecords(const DaisyNavPlan& plan, const SmilClipList& clips)
    : m_plan(plan), m_clips(clips)
{
  std::fill(std::begin(m_last), std::end(m_last), -1);
}

bool cDaisyNavRecords::next(DaisyNavRecord& record)
{
  if (m_index >= m_clips.size()) return false;
  const SmilClip& clip = m_clips[m_index];
  static const DaisyNavStart kNoStart;
  const bool starts = m_start < m_plan.starts.size() && m_plan.starts[m_start].clip == m_index;
  const DaisyNavStart& start = starts ? m_plan.starts[m_start++] : kNoStart;
  daisy_nav_set_text(record.file, *clip.file);
  record.clip_begin_ms = clip.clip_begin_ms;
  record.clip_end_ms = clip.clip_end_ms;
  record.offset_ms = static_cast<int32_t>(m_offset);
  record.level_mask = start.level_mask;
  record.class_index = start.class_index;
  record.page = start.page;
  // Set even without a label, because a caller may pass the same record again and would keep the
  // previous text.
  daisy_nav_set_text(record.label, start.label != nullptr ? std::string_view(*start.label) : std::string_view());
  const auto index = static_cast<int32_t>(m_index);
  for (int k = 0; k < DAISY_NAV_LEVELS; ++k) {
    const std::vector<int32_t>& level = m_plan.levelStarts[k];
    // Each cursor only moves forward, so all the records together pass each list once. With level
    // 0 starting at clips 0 and 5, record 0 links to -1 and 5, record 1 to 0 and 5, and record 5
    // to 0 and -1.
    size_t& next = m_nextStart[k];
    while (next < level.size() && level[next] <= index) ++next;
    record.links[k].prev = m_last[k];
    record.links[k].next = next < level.size() ? level[next] : -1;
    // Updated after prev is read, so a record that starts a level links to the start before it and
    // not to itself.
    if (start.level_mask & (1u << k)) m_last[k] = index;
  }
  m_offset += lengthOf(clip);
  ++m_index;
  return true;
}
