#include "txtextract/daisy/smil_loader.h"

#include "app/text/codepage.h"
#include "app/text/speakable_cp1251.h"
#include "txtextract/daisy/clock_value.h"
#include "txtextract/daisy/daisy_paths.h"
#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/daisy/daisy_xml.h"

#include <libxml/tree.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

enum eSmilKind {
  eSmilUnsupported,
  eSmil10,   // DAISY 2.02
  eSmilDtb,  // DAISY 3
};

eSmilKind smilKindOf(const cDaisyXmlDocument& document)
{
  const std::string publicId = document.publicId();
  if (publicId == "-//W3C//DTD SMIL 1.0//EN") return eSmil10;
  if (publicId == "-//NISO//DTD dtbsmil 2005-2//EN" || publicId == "-//NISO//DTD dtbsmil 2005-1//EN" ||
      publicId == "-//NISO//DTD dtbsmil v1.1.0//EN")
    return eSmilDtb;
  // Some DAISY 3 producers leave the DOCTYPE out; their root still names SMIL 2.0.
  const xmlNode* root = document.rawRoot();
  if (publicId.empty() && root != nullptr && root->ns != nullptr &&
      xmlStrEqual(root->ns->href, BAD_CAST "http://www.w3.org/2001/SMIL20/"))
    return eSmilDtb;
  return eSmilUnsupported;
}

class cClipSource {
public:
  cClipSource(std::string folder, std::string smilKey)
      : m_folder(std::move(folder)), m_smilKey(std::make_shared<const std::string>(std::move(smilKey)))
  {
  }

  const SharedText& smilKey() const { return m_smilKey; }
  const std::string& refused() const { return m_refused; }

  // The clip's audio path, or false when its source is unusable. Every clip of a source shares
  // one path: a file's clips mostly follow each other, notes alternate with the main text.
  bool audioPath(std::string_view src, SharedText& path)
  {
    if (m_last == nullptr || m_last->first != src) {
      auto found = m_paths.find(src);
      if (found == m_paths.end()) {
        SharedText path = pathOf(src);
        if (path == nullptr && m_refused.empty() && !src.empty() && !daisy_reference_is_confined(src))
          m_refused.assign(src);
        found = m_paths.emplace(std::string(src), std::move(path)).first;
      }
      m_last = &*found;
    }
    if (m_last->second == nullptr) return false;
    path = m_last->second;
    return true;
  }

private:
  SharedText pathOf(std::string_view src) const
  {
    std::string reference;
    if (!daisy_reference_is_confined(src) || !daisy_reference_to_cp1251(src, reference)) return nullptr;
    return std::make_shared<const std::string>(m_folder + reference);
  }

  using PathMap = std::unordered_map<std::string, SharedText, DaisyTextHash, std::equal_to<>>;
  std::string m_folder;
  SharedText m_smilKey;
  PathMap m_paths;  // null paths for unusable sources
  const PathMap::value_type* m_last = nullptr;
  std::string m_refused;  // the first source that reaches outside the folder
};

// SMIL files hold most of a book's elements, so they are walked over libxml2's own nodes:
// libxml++ would wrap every node, and compare names through Glib's collation.

// The element's name as XPath's name() gives it: with its prefix when it has one.
bool hasQualifiedName(const xmlNode* node, const char* name)
{
  if (node->type != XML_ELEMENT_NODE) return false;
  if (node->ns == nullptr || node->ns->prefix == nullptr) return xmlStrEqual(node->name, BAD_CAST name) != 0;
  const size_t prefixLength = strlen(reinterpret_cast<const char*>(node->ns->prefix));
  return strncmp(name, reinterpret_cast<const char*>(node->ns->prefix), prefixLength) == 0 &&
         name[prefixLength] == ':' && xmlStrEqual(node->name, BAD_CAST(name + prefixLength + 1)) != 0;
}

// The value of the attribute without namespace; empty when absent. Most values are one text
// node, viewed in place; others (entity references) are put together by libxml2 in `storage`.
std::string_view attributeView(const xmlNode* node, const char* name, std::string& storage)
{
  for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    if (attribute->ns != nullptr || !xmlStrEqual(attribute->name, BAD_CAST name)) continue;
    const xmlNode* only = attribute->children;
    if (only == nullptr) return {};
    if (only->next == nullptr && only->type == XML_TEXT_NODE && only->content != nullptr)
      return reinterpret_cast<const char*>(only->content);
    break;
  }
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
  if (value == nullptr) return {};
  storage.assign(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return storage;
}

// The element's id as XPath's @id gives it; empty when absent.
std::string idOf(const xmlNode* node)
{
  std::string storage;
  return std::string(attributeView(node, "id", storage));
}

// The attribute of the first child called `child` that carries it; empty when none does.
std::string_view childAttributeView(const xmlNode* parent, const char* child, const char* name, std::string& storage)
{
  for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
    if (!hasQualifiedName(node, child) || xmlHasNsProp(node, BAD_CAST name, nullptr) == nullptr) continue;
    return attributeView(node, name, storage);
  }
  return {};
}

// Audio sits in a seq of the par, or directly in the par when there is only one clip.
void collectSmil10Audio(const xmlNode* par, std::vector<const xmlNode*>& audios)
{
  audios.clear();
  for (const xmlNode* child = par->children; child != nullptr; child = child->next) {
    if (hasQualifiedName(child, "audio")) {
      audios.push_back(child);
    } else if (hasQualifiedName(child, "seq")) {
      for (const xmlNode* inSeq = child->children; inSeq != nullptr; inSeq = inSeq->next)
        if (hasQualifiedName(inSeq, "audio")) audios.push_back(inSeq);
    }
  }
}

// One walk of a SMIL file in document order: every par whose parent is a seq or the body gives its clips,
// and every element id is noted with the index of the first clip at or after it, so that a
// link naming a seq, a par or anything inside a par finds one clip without a search. With
// `wanted`, only the ids in it are noted.
class cSmilWalk {
public:
  cSmilWalk(bool smil10, cClipSource& source, SmilClipList& clips, const DaisyFragmentSet* wanted, bool noteAll)
      : m_smil10(smil10), m_source(source), m_clips(clips), m_wanted(wanted), m_noteAll(noteAll)
  {
  }

  void walk(const xmlNode* node, bool insidePar, size_t parAnchor)
  {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      // The body plays its children in sequence as a seq does; some books put their pars there.
      const bool isPar = hasQualifiedName(child, "par") && (hasQualifiedName(node, "seq") || hasQualifiedName(node, "body"));
      const size_t anchor = insidePar && !isPar ? parAnchor : m_clips.size();
      if (m_noteAll || m_wanted != nullptr) {
        const std::string_view id = attributeView(child, "id", m_storage);
        if (!id.empty() && (m_noteAll || m_wanted->find(id) != m_wanted->end())) m_anchors.emplace_back(id, anchor);
      }
      if (isPar) readPar(child);
      walk(child, insidePar || isPar, anchor);
    }
  }

  // Hands each noted id to its clip; ids after the file's last clip name none.
  void attachAnchors()
  {
    for (auto& [id, index] : m_anchors) {
      if (index >= m_clips.size()) continue;
      std::string& anchors = m_clips[index].anchors;
      anchors += id;
      anchors += '\0';
    }
  }

private:
  void readPar(const xmlNode* par)
  {
    if (m_smil10)
      readSmil10Par(par);
    else
      readDtbPar(par);
  }

  void readSmil10Par(const xmlNode* par)
  {
    std::string id(childAttributeView(par, "text", "id", m_storage));
    collectSmil10Audio(par, m_audios);
    for (const xmlNode* audio : m_audios) {
      SmilClip clip;
      if (!ParseNptClockValue(attributeView(audio, "clip-begin", m_storage), clip.clip_begin_ms)) continue;
      if (!ParseNptClockValue(attributeView(audio, "clip-end", m_storage), clip.clip_end_ms)) continue;
      if (!m_source.audioPath(attributeView(audio, "src", m_storage), clip.file)) continue;
      // The text's id belongs to the par's first clip.
      clip.id = std::move(id);
      id.clear();
      clip.smilKey = m_source.smilKey();
      m_clips.push_back(std::move(clip));
    }
  }

  void readDtbPar(const xmlNode* par)
  {
    SmilClip clip;
    // Each attribute from the first audio element that carries it.
    if (!ParseClockValue(dtbAudioAttribute(par, "clipBegin"), clip.clip_begin_ms)) return;
    if (!ParseClockValue(dtbAudioAttribute(par, "clipEnd"), clip.clip_end_ms)) return;
    if (!m_source.audioPath(dtbAudioAttribute(par, "src"), clip.file)) return;
    clip.id = idOf(par);
    clip.smilKey = m_source.smilKey();
    m_clips.push_back(std::move(clip));
  }

  // The attribute of the par's first audio element that carries it: a child of the par, or
  // the child of a link in the par, as narration tools write note references
  // (<par><a href="#note"><audio/></a></par>).
  std::string_view dtbAudioAttribute(const xmlNode* par, const char* name)
  {
    const auto carries = [name](const xmlNode* node) {
      return hasQualifiedName(node, "audio") && xmlHasNsProp(node, BAD_CAST name, nullptr) != nullptr;
    };
    for (const xmlNode* child = par->children; child != nullptr; child = child->next) {
      if (carries(child)) return attributeView(child, name, m_storage);
      if (!hasQualifiedName(child, "a")) continue;
      for (const xmlNode* inLink = child->children; inLink != nullptr; inLink = inLink->next)
        if (carries(inLink)) return attributeView(inLink, name, m_storage);
    }
    return {};
  }

  bool m_smil10;
  cClipSource& m_source;
  SmilClipList& m_clips;
  const DaisyFragmentSet* m_wanted;
  bool m_noteAll;
  std::vector<std::pair<std::string, size_t>> m_anchors;
  std::vector<const xmlNode*> m_audios;
  std::string m_storage;  // an attribute value that is not one text node
};

}  // namespace

bool LoadSmil(const std::string& smilPath, SmilClipList& clips, std::string& errorText)
{
  std::string readBuffer;
  return LoadSmil(smilPath, clips, errorText, readBuffer);
}

bool LoadSmil(const std::string& smilPath, SmilClipList& clips, std::string& errorText, std::string& readBuffer,
              const DaisyLinkTargets* targets, std::string* refused)
{
  cDaisyXmlDocument document;
  // The walk reads elements and attributes only.
  const eDaisyXmlLoad loaded = document.load(smilPath, readBuffer, true);
  if (loaded == eDaisyXmlCannotOpen) {
    errorText = daisy_text(eDaisyTextSmilOpen) + daisy_speakable(smilPath);
    return false;
  }
  const eSmilKind kind = loaded == eDaisyXmlLoaded ? smilKindOf(document) : eSmilUnsupported;
  if (kind == eSmilUnsupported) {
    errorText = daisy_text(eDaisyTextSmilUnsupported) + daisy_speakable(smilPath);
    return false;
  }
  cClipSource source(daisy_folder_of(smilPath), daisy_smil_key(smilPath));
  const DaisyFragmentSet* wanted = nullptr;
  if (targets != nullptr) {
    const auto found = targets->find(*source.smilKey());
    if (found != targets->end()) wanted = &found->second;
  }
  cSmilWalk walk(kind == eSmil10, source, clips, wanted, targets == nullptr);
  walk.walk(document.rawRoot(), false, 0);
  walk.attachAnchors();
  if (refused != nullptr && refused->empty()) *refused = source.refused();
  return true;
}

bool DaisyCheckRefusedAudio(const SmilClipList& clips, const std::string& refused, std::string& errorText)
{
  if (!clips.empty() || refused.empty()) return true;
  errorText = daisy_text(eDaisyTextAudioOutside) + daisy_speakable(speakable_name_cp1251(refused));
  return false;
}
