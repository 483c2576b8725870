/*
 * Fetches a station's XML document, reads one frequency from it by XPath and speaks it through a
 * phrase; any failure on the way ends without the phrase.
 */
#include "internet/nodes/FMRadiostation.h"

#include "internet/nodes/OPDSCatalogNode.h"
#include "internet/webhelpers/web_helpers.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <libxml/xpath.h>

#include <cctype>
#include <climits>

namespace {

// The largest frequency written in 100 kHz units (108.0 MHz, the band's top).
constexpr long kLargestIn100kHz = 1080;

}  // namespace

FMRadiostation::FMRadiostation(const std::string& title, const std::string& infoUrl)
    : VoiceMenuNode(title, std::string()), m_infoUrl(infoUrl)
{
}

FMRadiostation::~FMRadiostation() = default;

int FMRadiostation::parseFrequency(const std::string& xml)
{
  xmlDocPtr document = parseCatalogXml(xml);
  if (!document) return 0;
  std::string text;
  if (xmlXPathContextPtr context = xmlXPathNewContext(document)) {
    xmlXPathObjectPtr result =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("/fm_radiostation/frequency/text()"), context);
    // Two frequency elements give two text nodes and count as none, as there is no telling which
    // is meant.
    if (result && result->nodesetval && result->nodesetval->nodeNr == 1) {
      if (xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[0])) {
        text = reinterpret_cast<const char*>(content);
        xmlFree(content);
      }
    }
    // Also reached with a null result, which libxml2 accepts here.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
  }
  xmlFreeDoc(document);
  long value = 0;
  for (size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // A number above 214748364 is taken as no frequency, so the result fits an int.
    if (value > INT_MAX / 10) return 0;
  }
  // 1080 becomes 10800, while 10150 is already in 10 kHz units and stays.
  return static_cast<int>(value <= kLargestIn100kHz ? value * 10 : value);
}

void FMRadiostation::execute()
{
  RetailMsgLog(kTagFMRadiostationNode, "DEBUG", "FMRadiostation::execute()");
  std::string body;
  long status = 0;
  GetWebPageDefault(body, m_infoUrl, status, "");
  if (status != 200) return;
  // A failed fetch has returned above and keeps the earlier frequency; a document without a usable
  // one resets it to 0.
  m_frequency = parseFrequency(body);
  if (m_frequency <= 0) return;
  // Play asks for an answer; the frequency is all an FM entry can tell.
  cComplexPhrase phrase(0);
  phrase.appendFrequency(m_frequency);
  phrase.flush(eSoundProfileNarrator);
}
