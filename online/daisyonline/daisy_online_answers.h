// Readers of a DAISY Online service's answers. Each takes the answer as it came (anything a
// server puts before the XML is skipped, see daisyAnswerXml) and reads it with XPath, so the
// service may bind the namespaces to any prefixes. Texts stay UTF-8 as sent. No reader loads
// a DTD, an external entity or anything outside the answer.
#pragma once

#include "internet/nodes/TextTriple.h"
#include "online/daisyonline/DaisyContentMetadata.h"
#include "online/daisyonline/DaisyContentResource.h"
#include "online/daisyonline/DaisyOnlineQuestions.h"

#include <optional>
#include <string>
#include <vector>

// The answer from its XML on: a leading UTF-8 signature is dropped; an answer that then starts
// with "<" is taken whole, any other from the "<" after its first line break ("\n<", as
// behind a chunk-size line); without one the answer counts as empty.
std::string daisyAnswerXml(const std::string& response);

// Whether the text the XPath `path` selects (exactly one node) is exactly "true".
bool isResultTrue(const std::string& xml, const char* path);

// The fault of an answer: code and string from the SOAP fault, the kind (DaisyOnlineFault)
// from the last known element under its detail; -1 when none.
struct DaisyFaultInfo {
  std::string code;
  std::string string;
  int kind = -1;
};
DaisyFaultInfo readFault(const std::string& xml);

// The questions in answer order; other nodes (whitespace, comments, unknown elements) are
// skipped. None when the answer is no XML.
std::optional<DaisyQuestionList> parseQuestions(const std::string& xml);

// The content items as (id, label text, label audio URI); an empty list for a content list
// without items; none when the answer is no XML or holds no content list (a fault).
std::optional<std::vector<TextTriple>> parseContentList(const std::string& xml);

// The resources in answer order; none when the answer is no XML.
std::optional<std::vector<DaisyContentResource>> parseContentResources(const std::string& xml);

// The metadata record; empty fields where the answer has none (all empty for no XML).
DaisyContentMetadata parseContentMetadata(const std::string& xml);
