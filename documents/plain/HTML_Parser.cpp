/*
 * Turns the text runs docplain takes from a page into sentence records and stores them in one
 * transaction. onText() cuts and stores a run, and leaves the reason for a 0 answer in m_stopFlag
 * or m_failed. run() reads both flags after the parse and commits only if neither is set.
 */
#include "documents/plain/HTML_Parser.h"

#include "app/text/cu_convert.h"
#include "app/text/text_strings.h"
#include "app/utils/RegularExpressionEx.h"
#include "documents/convrows/conv_rows.h"
#include "documents/sentencedb/sentence_db_full.h"
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "platform/docplain/docplain.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

constexpr int kRunFailed = 3;

// A trimmed piece as the sentence database measures it; nothing when it is empty.
void addRecord(std::wstring piece, std::vector<SentenceText>& records)
{
  wtrim_ws(piece);
  if (piece.empty()) return;
  SentenceText record;
  // sanitizeUtf8 also fills utf16Length, so text and length describe the same cleaned string.
  record.utf8 = cSentenceDb::sanitizeUtf8(cu_unicode_to_utf8(piece), record.utf16Length);
  records.push_back(std::move(record));
}

}  // namespace

int ConvBreakCheckFlagged(void* converter, int percent)
{
  auto* parser = static_cast<HTML_Parser*>(converter);
  if (parser && parser->stopRequested()) return 1;
  const int stop = ConvBreakCheck(converter, percent);
  // The key that asked to stop is taken; the flag keeps the answer for the checks to come.
  if (stop && parser) parser->requestStop();
  return stop;
}

int HTML_Parser::textCallback(void* context, const char*, const char* text)
{
  return context ? static_cast<HTML_Parser*>(context)->onText(text) : 0;
}

int HTML_Parser::run()
{
  if (!m_transaction.begin(m_dbPath)) return kRunFailed;
  DocplainCallbacks callbacks{1, textCallback, nullptr, nullptr, nullptr, this};
  const int result = docplain_parse(m_sourcePath.c_str(), &callbacks, ConvBreakCheckFlagged, this);
  if (result == eDocplainOk && !m_stopFlag && !m_failed) return m_transaction.commit() ? 0 : kRunFailed;
  m_transaction.rollBack();
  if (m_failed) return kRunFailed;
  if (m_stopFlag) return eDocplainStopped;
  // With neither flag set, docplain's own error code is passed on.
  return result == eDocplainOk ? kRunFailed : result;
}

int HTML_Parser::onText(const char* text)
{
  if (m_stopFlag) return 0;
  if (!text) return 1;
  try {
    const std::string_view run(text);
    std::vector<SentenceText> records;
    if (run.size() >= kLongRun) {
      const std::wstring wide = cu_utf8_to_unicode(run);
      size_t start = 0;
      for (;;) {
        // The stop is already in m_stopFlag here, and the pieces cut so far are dropped unstored.
        if (ConvBreakCheckFlagged(this, -1)) return 0;
        const size_t stop = wide.find(L". ", start);
        // The full stop stays with its piece and the blank is skipped: in "Aa. Bb" stop is 2, the
        // piece is "Aa." and the next start is 4. A run ending in ". " leaves an empty last piece,
        // which addRecord() drops.
        const size_t end = stop == std::wstring::npos ? wide.size() : stop + 1;
        addRecord(wide.substr(start, end - start), records);
        // Widened before the multiplication so that a 32-bit size_t cannot overflow; 512 of 2048
        // gives 25.
        if (!wide.empty()) progress(static_cast<int>(static_cast<uint64_t>(end) * 100 / wide.size()));
        if (stop == std::wstring::npos) break;
        start = end + 1;
      }
    } else {
      std::vector<std::string> sentences;
      try {
        // This call gets the plain ConvBreakCheck, which does not set the flag, so it is set here
        // by hand.
        if (!ru_sent_tokenize(run, sentences, ConvBreakCheck, this)) {
          m_stopFlag = true;
          return 0;
        }
      } catch (const RegularExpressionException& e) {
        std::fprintf(stderr, "ru_sent_tokenize raised POCO::RegularExpressionException %s on text '%s'\n", e.what(),
                     text);
        m_failed = true;
        return 0;
      }
      for (const std::string& sentence : sentences) addRecord(cu_utf8_to_unicode(sentence), records);
    }
    if (records.empty()) return 1;
    switch (m_transaction.db().addSentences(records, m_nextId, ConvBreakCheckFlagged, this)) {
      case 1: return 1;
      case 0: m_stopFlag = true; return 0;
      default: m_failed = true; return 0;
    }
  } catch (const std::exception& e) {
    sentence_db_note_failure(e);
    std::cerr << "HTML_Parser::onText: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "HTML_Parser::onText: unknown exception\n";
  }
  // Reached only after an exception; none may pass through docplain's callback.
  m_failed = true;
  return 0;
}

int HTML_Parser::progress(int)
{
  return 0;
}
