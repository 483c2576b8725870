/*
 * Reads a station document into an InetStationInfo by evaluating one fixed path per field.
 * singleText does the lookup and treats a missing or repeated element as empty, so an incomplete
 * document still counts as success.
 */
#include "internet/nodes/internet_radiostation.h"

#include "internet/nodes/OPDSCatalogNode.h"

#include <libxml/xpath.h>

#include <cstdio>

namespace {

// The text of the one node the path selects; empty when it selects none or several.
std::string singleText(xmlXPathContextPtr context, const char* path)
{
  // A document with two title elements selects two nodes and leaves the title empty rather than
  // picking one.
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context);
  std::string text;
  if (result && result->nodesetval && result->nodesetval->nodeNr == 1) {
    // xmlNodeGetContent returns a new allocation, so it is copied and then freed.
    if (xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[0])) {
      text = reinterpret_cast<const char*>(content);
      xmlFree(content);
    }
  }
  xmlXPathFreeObject(result);
  return text;
}

}  // namespace

bool parseInternetRadiostationXml(const std::string& xml, InetStationInfo& station)
{
  // Station documents come from the network: parsed as the catalogue's feeds are.
  xmlDocPtr document = parseCatalogXml(xml);
  if (!document) return false;
  // Reset only once the text has parsed, so malformed XML leaves the caller's record as it was. If
  // the XPath context then fails, the record stays empty.
  station = InetStationInfo();
  xmlXPathContextPtr context = xmlXPathNewContext(document);
  if (!context) {
    std::printf("Error in xmlXPathNewContext\n");
    xmlFreeDoc(document);
    return false;
  }
  station.title = singleText(context, "/internet_radiostation/title/text()");
  station.desc = singleText(context, "/internet_radiostation/desc/text()");
  station.url_hi = singleText(context, "/internet_radiostation/url_hi/text()");
  station.url_med = singleText(context, "/internet_radiostation/url_med/text()");
  station.url_lo = singleText(context, "/internet_radiostation/url_lo/text()");
  station.station_uid = singleText(context, "/internet_radiostation/station_uid/text()");
  station.user_agent = singleText(context, "/internet_radiostation/user_agent/text()");
  xmlXPathFreeContext(context);
  xmlFreeDoc(document);
  return true;
}
