#include "txtextract/daisy/smil_loader.h"

#include "txtextract/daisy/clock_value.h"
#include "txtextract/daisy/daisy_paths.h"
#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/daisy/daisy_xml.h"

#include <libxml/tree.h>

#include <cstring>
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
  if (publicId.empty() && document.root() != nullptr &&
      document.root()->get_namespace_uri().raw() == "http://www.w3.org/2001/SMIL20/")
    return eSmilDtb;
  return eSmilUnsupported;
}

class cClipSource {
public:
  cClipSource(std::string folder, std::string smilKey) : m_folder(std::move(folder)), m_smilKey(std::move(smilKey)) {}

  const std::string& smilKey() const { return m_smilKey; }

  // The clip's audio path, or false when its source is unusable. Clips of one file mostly
  // follow each other, so the last answer is kept.
  bool audioPath(const std::string& src, std::string& path)
  {
    if (src != m_lastSource || m_lastPath.empty()) {
      m_lastSource = src;
      m_lastPath.clear();
      std::string reference;
      if (daisy_reference_is_confined(src) && daisy_reference_to_cp1251(src, reference)) m_lastPath = m_folder + reference;
    }
    if (m_lastPath.empty()) return false;
    path = m_lastPath;
    return true;
  }

private:
  std::string m_folder;
  std::string m_smilKey;
  std::string m_lastSource;
  std::string m_lastPath;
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

// The value of the attribute without namespace; empty when absent.
std::string attributeOf(const xmlNode* node, const char* name)
{
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The attribute of the first child called `child` that carries it; empty when none does.
std::string childAttribute(const xmlNode* parent, const char* child, const char* name)
{
  for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
    if (!hasQualifiedName(node, child) || xmlHasNsProp(node, BAD_CAST name, nullptr) == nullptr) continue;
    return attributeOf(node, name);
  }
  return {};
}

// Every par whose parent is a seq, in document order.
void collectPars(const xmlNode* node, std::vector<const xmlNode*>& pars)
{
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (hasQualifiedName(child, "par") && hasQualifiedName(node, "seq")) pars.push_back(child);
    collectPars(child, pars);
  }
}

void readSmil10(const std::vector<const xmlNode*>& pars, cClipSource& source, std::vector<SmilClip>& clips)
{
  std::vector<const xmlNode*> audios;
  for (const xmlNode* par : pars) {
    std::string id = childAttribute(par, "text", "id");
    // Audio sits in a seq of the par, or directly in the par when there is only one clip.
    audios.clear();
    for (const xmlNode* child = par->children; child != nullptr; child = child->next) {
      if (hasQualifiedName(child, "audio")) {
        audios.push_back(child);
      } else if (hasQualifiedName(child, "seq")) {
        for (const xmlNode* inSeq = child->children; inSeq != nullptr; inSeq = inSeq->next)
          if (hasQualifiedName(inSeq, "audio")) audios.push_back(inSeq);
      }
    }
    for (const xmlNode* audio : audios) {
      SmilClip clip;
      if (!ParseNptClockValue(attributeOf(audio, "clip-begin"), clip.clip_begin_ms)) continue;
      if (!ParseNptClockValue(attributeOf(audio, "clip-end"), clip.clip_end_ms)) continue;
      if (!source.audioPath(attributeOf(audio, "src"), clip.file)) continue;
      // The par's id belongs to its first clip, so that a link to the par finds where it starts.
      clip.id = std::move(id);
      id.clear();
      clip.smilKey = source.smilKey();
      clips.push_back(std::move(clip));
    }
  }
}

void readSmilDtb(const std::vector<const xmlNode*>& pars, cClipSource& source, std::vector<SmilClip>& clips)
{
  for (const xmlNode* par : pars) {
    SmilClip clip;
    // Each attribute from the first audio element that carries it.
    if (!ParseClockValue(childAttribute(par, "audio", "clipBegin"), clip.clip_begin_ms)) continue;
    if (!ParseClockValue(childAttribute(par, "audio", "clipEnd"), clip.clip_end_ms)) continue;
    if (!source.audioPath(childAttribute(par, "audio", "src"), clip.file)) continue;
    clip.id = attributeOf(par, "id");
    clip.smilKey = source.smilKey();
    clips.push_back(std::move(clip));
  }
}

}  // namespace

bool LoadSmil(const std::string& smilPath, std::vector<SmilClip>& clips, std::string& errorText)
{
  cDaisyXmlDocument document;
  const eDaisyXmlLoad loaded = document.load(smilPath);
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
  std::vector<const xmlNode*> pars;
  const xmlNode* root = document.root()->cobj();
  collectPars(root, pars);
  if (kind == eSmil10)
    readSmil10(pars, source, clips);
  else
    readSmilDtb(pars, source, clips);
  return true;
}
