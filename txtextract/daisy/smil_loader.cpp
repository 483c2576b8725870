#include "txtextract/daisy/smil_loader.h"

#include "txtextract/daisy/clock_value.h"
#include "txtextract/daisy/daisy_paths.h"
#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/daisy/daisy_xml.h"

#include <utility>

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

void readSmil10(const cDaisyXmlDocument& document, const xmlpp::NodeSet& pars, cClipSource& source,
                std::vector<SmilClip>& clips)
{
  for (const xmlpp::Node* par : pars) {
    std::string id = document.childAttribute(par, "text", "id");
    // Audio sits in a seq of the par, or directly in the par when there is only one clip.
    xmlpp::NodeSet audios;
    for (xmlpp::Node* child : const_cast<xmlpp::Node*>(par)->get_children()) {
      const std::string name = daisy_qualified_name(child);
      if (name == "audio") {
        audios.push_back(child);
      } else if (name == "seq") {
        const xmlpp::NodeSet inSeq = document.children(child, "audio");
        audios.insert(audios.end(), inSeq.begin(), inSeq.end());
      }
    }
    for (const xmlpp::Node* audio : audios) {
      SmilClip clip;
      if (!ParseNptClockValue(daisy_attribute(audio, "clip-begin"), clip.clip_begin_ms)) continue;
      if (!ParseNptClockValue(daisy_attribute(audio, "clip-end"), clip.clip_end_ms)) continue;
      if (!source.audioPath(daisy_attribute(audio, "src"), clip.file)) continue;
      // The par's id belongs to its first clip, so that a link to the par finds where it starts.
      clip.id = std::move(id);
      id.clear();
      clip.smilKey = source.smilKey();
      clips.push_back(std::move(clip));
    }
  }
}

void readSmilDtb(const cDaisyXmlDocument& document, const xmlpp::NodeSet& pars, cClipSource& source,
                 std::vector<SmilClip>& clips)
{
  for (const xmlpp::Node* par : pars) {
    SmilClip clip;
    // Each attribute from the first audio element that carries it.
    if (!ParseClockValue(document.childAttribute(par, "audio", "clipBegin"), clip.clip_begin_ms)) continue;
    if (!ParseClockValue(document.childAttribute(par, "audio", "clipEnd"), clip.clip_end_ms)) continue;
    if (!source.audioPath(document.childAttribute(par, "audio", "src"), clip.file)) continue;
    clip.id = daisy_attribute(par, "id");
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
  const xmlpp::NodeSet pars = document.find(document.root(), "//*[name()='seq']/*[name()='par']");
  if (kind == eSmil10)
    readSmil10(document, pars, source, clips);
  else
    readSmilDtb(document, pars, source, clips);
  return true;
}
