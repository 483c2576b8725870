// The converter of XML documents: a DocBook 4.1.2 document's para elements, or the text runs of
// a flat Word XML package (pkg:package holding /word/document.xml), become paragraphs of the
// sentence database; any other XML parses and stores nothing. The whole file is read into a
// DOM while progress is reported line by line, and the caller's progress callback is also
// how a stop request arrives.
#pragma once

#include "documents/sentencedb/cSentenceDb.h"
#include "documents/txt/cBufferedFileReader.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace xmlpp {
class Document;
class Node;
}  // namespace xmlpp

class MyXML_Parser : public cBufferedFileReader {
public:
  // Answers of run().
  static constexpr int kConverted = 1;
  static constexpr int kStopped = 0;
  static constexpr int kFailed = -1;

  // `sourcePath` is the UTF-16 device path of the document, `dbPath` the Windows-1251 device
  // path of the sentence database to write.
  MyXML_Parser(const std::wstring& sourcePath, const std::string& dbPath, ConvProgressCallback callback,
               void* context);
  ~MyXML_Parser() override;

  // One conversion: kConverted, kStopped (rolled back), kFailed (rolled back: the database
  // could not be created, libxml2 rejected the document or gave none, a row could not be
  // written, or the walk raised). The transaction is finished before it answers. Throws AssertionViolationException when the source cannot be
  // opened, and lets database exceptions of the transaction statements out.
  int run();

private:
  // How storing one text ended.
  enum eStoreResult { eStored, eStoreStopped, eStoreSkipped, eStoreFailed };

  int convertDocBook(const xmlpp::Document& document);
  int convertFlatWord(const xmlpp::Document& document);
  // The end of a walk: rolled back when a stop was asked for, else committed; the result.
  int finishWalk();
  // A failure: rolled back; kFailed.
  int abandonWalk();
  // Cuts paragraph `index` of `count` into sentences and stores them as one paragraph.
  eStoreResult storeText(const std::string& text, size_t index, size_t count);
  bool cutLongText(const std::string& text, std::list<SentenceText>& records);
  bool tokenizeText(const std::string& text, std::list<SentenceText>& records, bool& skipped);

  void setOutputRange(double start, double end);
  void setInputRange(double start, double end);
  static int lineProgress(int line, void* context);

  void commit();
  void rollback();
  void closeDatabase();

  std::unique_ptr<cSentenceDb> m_db;
  bool m_inTransaction = false;
  int32_t m_nextId = 1;
  std::wstring m_sourcePath;
  std::string m_dbPath;
  int32_t m_lineCount = 0;
  int32_t m_paragraphCount = 0;
  double m_outputStart = 0;
  double m_outputEnd = 100;
};
