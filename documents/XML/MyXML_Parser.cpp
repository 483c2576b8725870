#include "documents/XML/MyXML_Parser.h"

#include "app/text/text_strings.h"
#include "app/utils/RegularExpressionEx.h"
#include "app/win32any/io_path.h"
#include "documents/sax/xhtml_entities.h"
#include "documents/sentencedb/sentence_db_full.h"
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "platform/xmlext/cLineDomParser.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <libxml++/document.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/textnode.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

// Every DocBook 4 release (4.1.2 from office suites, 4.5 from pandoc and most tools).
constexpr std::string_view kDocBookPublicIdPrefix = "-//OASIS//DTD DocBook XML V4.";

// Texts this long are cut at every full stop instead of going through the tokenizer, whose
// cost grows too fast with the length of its input.
constexpr size_t kLongText = 5120;

// Paragraph storing shares out progress 10 to 30 among the paragraphs.
constexpr double kWalkStart = 10;
constexpr double kWalkShare = 20;

using NamespaceMap = xmlpp::Node::PrefixNsMap;

// The element's own namespace and the declarations chained after it; a declaration without a
// prefix goes under `defaultPrefix`, and the first entry of a prefix stays.
NamespaceMap namespaceMapOfElement(const xmlpp::Element& element, const Glib::ustring& defaultPrefix)
{
  NamespaceMap map;
  for (const xmlNs* ns = element.cobj()->ns; ns != nullptr; ns = ns->next) {
    const Glib::ustring prefix = ns->prefix ? Glib::ustring(reinterpret_cast<const char*>(ns->prefix)) : defaultPrefix;
    const Glib::ustring uri = ns->href ? Glib::ustring(reinterpret_cast<const char*>(ns->href)) : Glib::ustring();
    map.emplace(prefix, uri);
  }
  return map;
}

// An XPath query whose prefix the document never declared finds nothing (libxml2 would call
// the expression invalid, and a document of another kind would read as a failure).
xmlpp::NodeSet findWithPrefix(const xmlpp::Node& node, const Glib::ustring& xpath, const NamespaceMap& map,
                              const Glib::ustring& prefix)
{
  if (map.find(prefix) == map.end()) return {};
  return node.find(xpath, map);
}

// Whether the document type names a DocBook 4 DTD. A DOCTYPE may have no public identifier (only
// a system one, or only an internal subset), which libxml++ would hand over as a null string.
bool hasDocBookPublicId(const xmlpp::Document& document)
{
  const xmlDtd* dtd = xmlGetIntSubset(document.cobj());
  if (dtd == nullptr || dtd->ExternalID == nullptr) return false;
  return std::string_view(reinterpret_cast<const char*>(dtd->ExternalID)).rfind(kDocBookPublicIdPrefix, 0) == 0;
}

// The para's own text: its direct text children joined with one blank, white space runs
// collapsed; text inside child elements (emphasis, links) is not part of it.
std::string paraText(const xmlpp::Node& para)
{
  std::string joined;
  bool first = true;
  for (const xmlpp::Node* child : para.get_children()) {
    const auto* text = dynamic_cast<const xmlpp::TextNode*>(child);
    if (text == nullptr) continue;
    if (!first) joined += ' ';
    joined += text->get_content().raw();
    first = false;
  }
  return collapse_whitespace(joined);
}

}  // namespace

MyXML_Parser::MyXML_Parser(const std::wstring& sourcePath, const std::string& dbPath, ConvProgressCallback callback,
                           void* context)
    : cBufferedFileReader(callback, context), m_sourcePath(sourcePath), m_dbPath(dbPath)
{
  setProgressRange(0, 0, 0, 100);
}

MyXML_Parser::~MyXML_Parser()
{
  // Only an exception leaves run() with the transaction open; nothing of it is kept.
  if (m_inTransaction) {
    try {
      rollback();
    } catch (const std::exception&) {
    }
  }
}

void MyXML_Parser::setOutputRange(double start, double end)
{
  m_outputStart = start;
  m_outputEnd = end;
  setProgressRange(0, 0, start, end);
}

void MyXML_Parser::setInputRange(double start, double end)
{
  setProgressRange(start, end, m_outputStart, m_outputEnd);
}

int MyXML_Parser::lineProgress(int line, void* context)
{
  auto* self = static_cast<MyXML_Parser*>(context);
  self->setInputRange(0, self->m_lineCount);
  return self->reportProgress(line) ? 1 : 0;
}

void MyXML_Parser::commit()
{
  m_inTransaction = false;
  m_db->statement()->CommitTransaction();
}

void MyXML_Parser::rollback()
{
  m_inTransaction = false;
  Kompex::SQLiteStatement* statement = m_db->statement();
  statement->Finalize();
  statement->ExecuteSql("ROLLBACK;");
}

void MyXML_Parser::closeDatabase()
{
  m_db.reset();
}

int MyXML_Parser::run()
{
  m_nextId = 1;
  m_db = std::make_unique<cSentenceDb>();
  if (!m_db->create(m_dbPath)) {
    closeDatabase();
    return kFailed;
  }
  m_db->statement()->BeginTransaction();
  m_inTransaction = true;

  std::ifstream input;
  std::string hostPath;
  if (io_host_path_w(m_sourcePath, hostPath)) input.open(hostPath, std::ios::binary);
  if (!input.is_open()) {
    rollback();
    closeDatabase();
    throw AssertionViolationException("Assertion violation: inp [in file \".\\XML\\MyXML_Parser\", line 284]");
  }

  std::string line;
  m_lineCount = 0;
  while (std::getline(input, line)) ++m_lineCount;
  input.clear();
  input.seekg(0);

  setOutputRange(0, 10);
  cLineDomParser parser;
  // DocBook written by hand uses HTML's named characters, which its DTD (never read) declares.
  parser.set_entity_fallback(xhtml_entity_or_reference);
  try {
    if (!parser.parse_stream_lines(input, lineProgress, this)) {
      rollback();
      closeDatabase();
      return kStopped;
    }
  } catch (const std::exception& e) {
    // A document libxml2 rejects (malformed, empty, an entity bomb) is a failed conversion:
    // nothing of it is kept to be read as if it were the document's text.
    std::fprintf(stderr, "MyXML_Parser::run: %s\n", e.what());
    return abandonWalk();
  }
  const xmlpp::Document* document = parser.get_document();
  if (document == nullptr || document->get_root_node() == nullptr) {
    rollback();
    closeDatabase();
    return kFailed;
  }

  if (hasDocBookPublicId(*document)) return convertDocBook(*document);
  return convertFlatWord(*document);
}

int MyXML_Parser::convertDocBook(const xmlpp::Document& document)
{
  try {
    const xmlpp::NodeSet paras = document.get_root_node()->find("//para");
    m_paragraphCount = static_cast<int32_t>(paras.size());
    for (size_t i = 0; i < paras.size(); ++i) {
      const eStoreResult stored = storeText(paraText(*paras[i]), i, paras.size());
      if (stored == eStoreFailed) {
        return abandonWalk();
      }
      if (stored == eStoreStopped) break;
    }
  } catch (const std::exception& e) {
    sentence_db_note_failure(e);
    std::fprintf(stderr, "MyXML_Parser::convertDocBook: %s\n", e.what());
    return abandonWalk();
  }
  return finishWalk();
}

int MyXML_Parser::convertFlatWord(const xmlpp::Document& document)
{
  try {
    const xmlpp::Element& root = *document.get_root_node();
    const NamespaceMap packageMap = namespaceMapOfElement(root, "");
    const xmlpp::NodeSet parts =
        findWithPrefix(root, ".//pkg:part[@pkg:name='/word/document.xml']/pkg:xmlData", packageMap, "pkg");
    if (!parts.empty()) {
      for (const xmlpp::Node* child : parts.front()->get_children()) {
        if (stopRequested()) break;
        const auto* wordDocument = dynamic_cast<const xmlpp::Element*>(child);
        if (wordDocument == nullptr || wordDocument->get_name() != "document") continue;
        const NamespaceMap wordMap = namespaceMapOfElement(*wordDocument, "");
        const xmlpp::NodeSet bodies = findWithPrefix(*wordDocument, ".//w:body", wordMap, "w");
        if (bodies.empty()) continue;
        const xmlpp::NodeSet paragraphs = bodies.front()->find(".//w:p", wordMap);
        m_paragraphCount = static_cast<int32_t>(paragraphs.size());
        for (size_t i = 0; i < paragraphs.size() && !stopRequested(); ++i) {
          for (const xmlpp::Node* run : paragraphs[i]->find(".//w:t", wordMap)) {
            for (const xmlpp::Node* node : run->get_children()) {
              if (stopRequested()) break;
              const auto* text = dynamic_cast<const xmlpp::TextNode*>(node);
              if (text == nullptr || text->get_content().empty()) continue;
              const eStoreResult stored = storeText(text->get_content().raw(), i, paragraphs.size());
              if (stored == eStoreFailed) {
                return abandonWalk();
              }
              if (stored != eStored) break;
            }
          }
        }
      }
    }
  } catch (const std::exception& e) {
    sentence_db_note_failure(e);
    std::fprintf(stderr, "MyXML_Parser::convertFlatWord: %s\n", e.what());
    return abandonWalk();
  }
  return finishWalk();
}

int MyXML_Parser::finishWalk()
{
  if (stopRequested()) {
    rollback();
    closeDatabase();
    return kStopped;
  }
  commit();
  closeDatabase();
  return kConverted;
}

int MyXML_Parser::abandonWalk()
{
  rollback();
  closeDatabase();
  return kFailed;
}

MyXML_Parser::eStoreResult MyXML_Parser::storeText(const std::string& text, size_t index, size_t count)
{
  const double step = count > 0 ? static_cast<double>(static_cast<size_t>(kWalkShare) / count) : 0;
  setOutputRange(kWalkStart + static_cast<double>(index) * step, kWalkStart + static_cast<double>(index + 1) * step);

  std::list<SentenceText> records;
  if (text.size() >= kLongText) {
    if (!cutLongText(text, records)) return eStoreStopped;
  } else {
    bool skipped = false;
    if (!tokenizeText(text, records, skipped)) return eStoreStopped;
    if (skipped) return eStoreSkipped;
  }
  if (records.empty()) return eStored;

  setOutputRange(30, 100);
  switch (m_db->addSentences(records, m_nextId, progressBreak, this)) {
    case 1: return eStored;
    case 0: requestStop(); return eStoreStopped;
    default: return eStoreFailed;
  }
}

bool MyXML_Parser::cutLongText(const std::string& text, std::list<SentenceText>& records)
{
  setInputRange(0, static_cast<double>(std::count(text.begin(), text.end(), '.')));
  size_t start = 0;
  for (size_t piece = 0; start < text.size(); ++piece) {
    const size_t stop = text.find('.', start);
    const size_t end = stop == std::string::npos ? text.size() : stop + 1;
    SentenceText record;
    // Cut at an ASCII full stop, a piece of well-formed UTF-8 stays well-formed.
    record.utf8 = cSentenceDb::sanitizeUtf8(std::string_view(text).substr(start, end - start), record.utf16Length);
    records.push_back(std::move(record));
    start = end;
    if (!reportProgress(static_cast<double>(piece))) {
      records.clear();
      return false;
    }
  }
  return true;
}

bool MyXML_Parser::tokenizeText(const std::string& text, std::list<SentenceText>& records, bool& skipped)
{
  std::vector<std::string> sentences;
  try {
    if (!ru_sent_tokenize(text, sentences, progressBreak, this)) {
      requestStop();
      return false;
    }
  } catch (const RegularExpressionException& e) {
    std::fprintf(stderr, "ru_sent_tokenize raised POCO::RegularExpressionException %s on text '%s'\n", e.what(),
                 text.c_str());
    skipped = true;
    return true;
  }
  for (const std::string& sentence : sentences) {
    SentenceText record;
    record.utf8 = cSentenceDb::sanitizeUtf8(sentence, record.utf16Length);
    if (record.utf16Length == 0) continue;
    records.push_back(std::move(record));
  }
  return true;
}
