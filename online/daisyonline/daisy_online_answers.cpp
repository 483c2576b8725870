/*
 * Turns the SOAP answers of a DAISY Online service into plain strings and structures. Each parser
 * passes the raw response to parseAnswer, which drops what precedes the XML, parses it and binds
 * the namespace prefixes; the XPath helpers then copy the wanted texts out. Copies are needed
 * because the document is freed when the parser returns. The parsers with an optional result use
 * nullopt for an unusable answer and an empty list for one without entries, while readFault and
 * parseContentMetadata return default values.
 */
#include "online/daisyonline/daisy_online_answers.h"

#include "online/daisyonline/DaisyOnlineClient.h"
#include "platform/xmlext/xml_document_start.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const xmlChar* x(const char* text)
{
  return reinterpret_cast<const xmlChar*>(text);
}

// libxml2 returns null for a missing attribute; it becomes an empty string here, so callers cannot
// tell missing from empty.
std::string text(const xmlChar* value)
{
  return value ? reinterpret_cast<const char*>(value) : std::string();
}

struct sDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct sContextFree {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct sObjectFree {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
using DocPtr = std::unique_ptr<xmlDoc, sDocFree>;
using ContextPtr = std::unique_ptr<xmlXPathContext, sContextFree>;
using ObjectPtr = std::unique_ptr<xmlXPathObject, sObjectFree>;

// One parsed answer with its XPath context, the three prefixes bound.
struct sAnswer {
  // Must stay declared before the context: members are destroyed in reverse order, and the context
  // points into the document.
  DocPtr doc;
  ContextPtr context;

  bool ok() const { return doc && context; }
};

// On failure both pointers are null, so one ok() check covers an empty response, broken XML and a
// failed context.
sAnswer parseAnswer(const std::string& response)
{
  sAnswer answer;
  const std::string xml = daisyAnswerXml(response);
  if (xml.empty() || xml.size() > INT_MAX) return answer;
  // Entities stay references and nothing is fetched: the answer comes from the network.
  answer.doc.reset(xmlReadDocument(xml, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!answer.doc) return answer;
  answer.context.reset(xmlXPathNewContext(answer.doc.get()));
  if (!answer.context) {
    std::printf("Error in xmlXPathNewContext\n");
    answer.doc.reset();
    return answer;
  }
  // In XPath 1.0 an unprefixed name matches only elements without a namespace, so the paths need
  // these prefixes even if the answer uses others; only the URIs have to agree.
  if (xmlXPathRegisterNs(answer.context.get(), x("SoapEnv"), x("http://schemas.xmlsoap.org/soap/envelope/")) != 0 ||
      xmlXPathRegisterNs(answer.context.get(), x("do"), x("http://www.daisy.org/ns/daisy-online/")) != 0 ||
      xmlXPathRegisterNs(answer.context.get(), x("dc"), x("http://purl.org/dc/elements/1.1/")) != 0) {
    std::printf("Error: unable to register NS\n");
    // The context goes first, since it still refers to the document.
    answer.context.reset();
    answer.doc.reset();
  }
  return answer;
}

// The nodes `path` selects below `node` (the document when null); null for none.
ObjectPtr daisyXPathEval(const sAnswer& answer, const char* path, xmlNode* node = nullptr)
{
  // A relative path starts at this node. The context is shared by all evaluations on one answer,
  // so the node is set for each call and cleared after it.
  answer.context->node = node ? node : reinterpret_cast<xmlNode*>(answer.doc.get());
  ObjectPtr result(xmlXPathEvalExpression(x(path), answer.context.get()));
  answer.context->node = nullptr;
  if (!result) {
    std::printf("Error in xmlXPathEvalExpression\n");
    return nullptr;
  }
  // An empty set becomes null, which lets callers read nodeTab[0] without another check. Absent
  // optional parts end here too, so "No result" alone does not mean a bad answer.
  if (result->type != XPATH_NODESET || xmlXPathNodeSetIsEmpty(result->nodesetval)) {
    std::printf("No result\n");
    return nullptr;
  }
  return result;
}

std::string nodeText(xmlNode* node)
{
  // The returned string is allocated by libxml2 and must be freed after copying. The call reads
  // attribute nodes as well as elements.
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = text(content);
  xmlFree(content);
  return out;
}

// The text of the one node `path` selects; empty when it selects none or several.
std::string daisyXPathText(const sAnswer& answer, const char* path, xmlNode* node = nullptr)
{
  ObjectPtr result = daisyXPathEval(answer, path, node);
  if (!result || result->nodesetval->nodeNr != 1) return std::string();
  return nodeText(result->nodesetval->nodeTab[0]);
}

// The text of the first node `path` selects; empty when none.
std::string firstText(const sAnswer& answer, const char* path, xmlNode* node)
{
  ObjectPtr result = daisyXPathEval(answer, path, node);
  return result ? nodeText(result->nodesetval->nodeTab[0]) : std::string();
}

std::string attribute(xmlNode* node, const char* name)
{
  xmlChar* value = xmlGetProp(node, x(name));
  std::string out = text(value);
  xmlFree(value);
  return out;
}

// The attribute of the first node `path` selects; empty when none.
std::string firstAttribute(const sAnswer& answer, const char* path, xmlNode* node, const char* name)
{
  ObjectPtr result = daisyXPathEval(answer, path, node);
  return result ? attribute(result->nodesetval->nodeTab[0], name) : std::string();
}

// The node's name excludes its prefix, so "do:inputQuestion" and "inputQuestion" both match; the
// namespace is not compared.
bool isElement(const xmlNode* node, const char* localName)
{
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

// A resource size as C's integer conversion reads it, kept within 32 bits.
int32_t sizeValue(const std::string& value)
{
  errno = 0;
  // Text without leading digits gives 0 and trailing text is ignored: "12kb" gives 12.
  const long long size = std::strtoll(value.c_str(), nullptr, 10);
  // For example, 3000000000 becomes 2147483647, where a plain cast would give a negative size.
  if (size > INT32_MAX) return INT32_MAX;
  if (size < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(size);
}

int inputType(const std::string& type)
{
  if (type == "TEXT_NUMERIC") return eDaisyInputTextNumeric;
  if (type == "TEXT_ALPHANUMERIC") return eDaisyInputTextAlphanumeric;
  if (type == "AUDIO") return eDaisyInputAudio;
  return -1;
}

// A question without choices is still returned, with an empty list.
std::unique_ptr<AnyQuestion> multipleChoice(const sAnswer& answer, xmlNode* node)
{
  auto question = std::make_unique<MultipleChoiceQuestion>();
  question->id = attribute(node, "id");
  if (ObjectPtr choices = daisyXPathEval(answer, "do:choices/do:choice", node)) {
    for (int i = 0; i < choices->nodesetval->nodeNr; ++i) {
      xmlNode* choice = choices->nodesetval->nodeTab[i];
      // These lookups reuse the context while `choices` is being walked, which works because the
      // result set holds its own list of nodes.
      TextTriple item{attribute(choice, "id"), firstText(answer, "do:label/do:text/text()", choice),
                      firstAttribute(answer, "do:label/do:audio", choice, "uri")};
      std::printf("choice->id = %s choice->text_label = %s choice->audio_url = %s\n", item.first.c_str(),
                  item.second.c_str(), item.third.c_str());
      question->choices.push_back(std::move(item));
    }
  }
  return question;
}

// A type named twice is kept twice, and a question with only unknown types comes back with an
// empty list.
std::unique_ptr<AnyQuestion> input(const sAnswer& answer, xmlNode* node)
{
  auto question = std::make_unique<InputQuestion>();
  question->id = attribute(node, "id");
  question->label = firstText(answer, "do:label/do:text/text()", node);
  if (ObjectPtr types = daisyXPathEval(answer, "do:inputTypes/do:input", node)) {
    for (int i = 0; i < types->nodesetval->nodeNr; ++i) {
      const int type = inputType(attribute(types->nodesetval->nodeTab[i], "type"));
      if (type >= 0) question->inputTypes.push_back(type);
    }
  }
  return question;
}

}  // namespace

bool InputQuestion::acceptsAudio() const
{
  for (const int type : inputTypes) {
    if (type == eDaisyInputAudio) return true;
  }
  return false;
}

// The XML may start at once, after a UTF-8 byte order mark, or at the first later line beginning
// with '<': "abc\n<a/>" gives "<a/>". Without such a line the result is empty, which parseAnswer
// treats as a failure.
std::string daisyAnswerXml(const std::string& response)
{
  size_t start = 0;
  if (response.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  if (start < response.size() && response[start] == '<') return response.substr(start);
  const size_t line = response.find("\n<", start);
  return line == std::string::npos ? std::string() : response.substr(line + 1);
}

// The path must select exactly one node whose text is "true" to the letter; "1", "TRUE" or an
// unreadable answer count as false.
bool isResultTrue(const std::string& xml, const char* path)
{
  if (xml.empty()) return false;
  const sAnswer answer = parseAnswer(xml);
  return answer.ok() && daisyXPathText(answer, path) == "true";
}

DaisyFaultInfo readFault(const std::string& xml)
{
  DaisyFaultInfo fault;
  const sAnswer answer = parseAnswer(xml);
  if (!answer.ok()) return fault;
  // SOAP 1.1 leaves faultcode, faultstring and detail without a namespace, hence no prefix on
  // them.
  fault.code = daisyXPathText(answer, "/SoapEnv:Envelope/SoapEnv:Body/SoapEnv:Fault/faultcode/text()");
  fault.string = daisyXPathText(answer, "/SoapEnv:Envelope/SoapEnv:Body/SoapEnv:Fault/faultstring/text()");
  static const struct {
    const char* name;
    int kind;
  } kinds[] = {{"internalServerErrorFault", eDaisyFaultInternalServerError},
               {"invalidOperationFault", eDaisyFaultInvalidOperation},
               {"invalidParameterFault", eDaisyFaultInvalidParameter},
               {"noActiveSessionFault", eDaisyFaultNoActiveSession},
               {"operationNotSupportedFault", eDaisyFaultOperationNotSupported}};
  // node() also selects whitespace between the elements, which isElement filters out. If several
  // known faults appear, the last one decides the kind.
  if (ObjectPtr details = daisyXPathEval(answer, "/SoapEnv:Envelope/SoapEnv:Body/SoapEnv:Fault/detail/node()")) {
    for (int i = 0; i < details->nodesetval->nodeNr; ++i) {
      for (const auto& known : kinds) {
        if (isElement(details->nodesetval->nodeTab[i], known.name)) fault.kind = known.kind;
      }
    }
  }
  return fault;
}

// Questions keep the document's order, and elements other than the three kinds below are skipped.
// A readable answer without questions gives an empty list.
std::optional<DaisyQuestionList> parseQuestions(const std::string& xml)
{
  const sAnswer answer = parseAnswer(xml);
  if (!answer.ok()) return std::nullopt;
  DaisyQuestionList questions;
  ObjectPtr nodes =
      daisyXPathEval(answer, "/SoapEnv:Envelope/SoapEnv:Body/do:getQuestionsResponse/do:questions/child::node()");
  for (int i = 0; nodes && i < nodes->nodesetval->nodeNr; ++i) {
    xmlNode* node = nodes->nodesetval->nodeTab[i];
    if (node->type != XML_ELEMENT_NODE) continue;
    std::printf("questionNode %s\n", reinterpret_cast<const char*>(node->name));
    if (isElement(node, "multipleChoiceQuestion")) {
      questions.push_back(multipleChoice(answer, node));
    } else if (isElement(node, "inputQuestion")) {
      questions.push_back(input(answer, node));
    } else if (isElement(node, "contentListRef")) {
      auto reference = std::make_unique<ContentListRef>();
      // Unless there is exactly one text node, listId is empty; the reference is added all the
      // same.
      reference->listId = daisyXPathText(answer, "text()", node);
      questions.push_back(std::move(reference));
    }
  }
  return questions;
}

std::optional<std::vector<TextTriple>> parseContentList(const std::string& xml)
{
  const sAnswer answer = parseAnswer(xml);
  if (!answer.ok()) return std::nullopt;
  // A list without items is an empty bookshelf, not a failure: every new user has one.
  if (!daisyXPathEval(answer, "/SoapEnv:Envelope/SoapEnv:Body/do:getContentListResponse/do:contentList")) {
    return std::nullopt;
  }
  // Null when the list has no items; the loop then does not run and an empty list is returned.
  ObjectPtr items = daisyXPathEval(
      answer, "/SoapEnv:Envelope/SoapEnv:Body/do:getContentListResponse/do:contentList/do:contentItem");
  std::vector<TextTriple> list;
  for (int i = 0; items && i < items->nodesetval->nodeNr; ++i) {
    xmlNode* item = items->nodesetval->nodeTab[i];
    list.push_back({attribute(item, "id"), firstText(answer, "do:label/do:text/text()", item),
                    firstAttribute(answer, "do:label/do:audio", item, "uri")});
  }
  return list;
}

// Unlike parseContentList, this does not require the enclosing element: any readable answer
// without resource nodes gives an empty list, not nullopt.
std::optional<std::vector<DaisyContentResource>> parseContentResources(const std::string& xml)
{
  const sAnswer answer = parseAnswer(xml);
  if (!answer.ok()) return std::nullopt;
  std::vector<DaisyContentResource> list;
  ObjectPtr nodes = daisyXPathEval(
      answer, "/SoapEnv:Envelope/SoapEnv:Body/do:getContentResourcesResponse/do:resources/do:resource");
  for (int i = 0; nodes && i < nodes->nodesetval->nodeNr; ++i) {
    xmlNode* node = nodes->nodesetval->nodeTab[i];
    list.push_back({attribute(node, "uri"), attribute(node, "mimeType"), sizeValue(attribute(node, "size")),
                    attribute(node, "localURI")});
  }
  return list;
}

// Failure is not signalled: an unreadable answer and one without contentMetadata both give the
// default structure.
DaisyContentMetadata parseContentMetadata(const std::string& xml)
{
  DaisyContentMetadata metadata;
  const sAnswer answer = parseAnswer(xml);
  if (!answer.ok()) return metadata;
  ObjectPtr context =
      daisyXPathEval(answer, "/SoapEnv:Envelope/SoapEnv:Body/do:getContentMetadataResponse/do:contentMetadata");
  if (!context) return metadata;
  xmlNode* node = context->nodesetval->nodeTab[0];
  // Each field needs exactly one matching node; with two dc:title elements, for instance, the
  // title stays empty.
  metadata.title = daisyXPathText(answer, "do:metadata/dc:title/text()", node);
  metadata.identifier = daisyXPathText(answer, "do:metadata/dc:identifier/text()", node);
  metadata.format = daisyXPathText(answer, "do:metadata/dc:format/text()", node);
  metadata.language = daisyXPathText(answer, "do:metadata/dc:language/text()", node);
  metadata.description = daisyXPathText(answer, "do:metadata/dc:description/text()", node);
  metadata.narrator = daisyXPathText(answer, "do:metadata/do:narrator/text()", node);
  metadata.size = daisyXPathText(answer, "do:metadata/do:size/text()", node);
  // This path selects the attribute node itself, so the result is its value.
  metadata.audioTitleUri = daisyXPathText(answer, "do:metadata/do:meta[@name='audio_title']/@content", node);
  return metadata;
}
