// docplain: turns a DOCX, PDF or HTML file into runs of UTF-8 text handed to the caller's
// callbacks, one run per paragraph or block, asking a cancel check as it goes. The format is
// taken from the file name's extension (".docx", ".pdf", ".htm", ".html"), else from the
// file's first bytes. Never reaches the network.
#pragma once

#include <cstdint>

extern "C" {

// A run of text: DOCX and HTML call (context, tag, text), where tag names the paragraph's
// style or the block's element and may be empty; PDF calls (context, text, nullptr). The
// strings belong to docplain and live only for the call. 1 goes on, 0 stops the parse.
typedef int (*DocplainTextCallback)(void* context, const char* first, const char* second);

// Asked between paragraphs and pages with the percentage read (or -1); non-zero stops.
typedef int (*DocplainCancelCheck)(void* context, int percent);

struct DocplainCallbacks {
  uint32_t version;             // 1
  DocplainTextCallback first;   // every run; in a PDF the runs that start a paragraph
  DocplainTextCallback second;  // PDF only: runs that continue a paragraph (may be null)
  void* reserved3;
  void* reserved4;
  void* context;                // passed to both text callbacks
};

// Results of docplain_parse.
enum eDocplainResult {
  eDocplainOk = 0,
  eDocplainStopped = 1,         // the cancel check or a callback asked to stop
  eDocplainCannotOpen = 2,      // the file is missing or cannot be read
  eDocplainDamaged = 3,         // not a readable document of its format
  eDocplainUnsupportedPdf = 8,  // a PDF that is locked by a password or holds no text
};

// Parses the file at the UTF-16 device path (one unit per wchar_t, zero-terminated).
// `cancel` (may be null) gets `cancelContext`. One of eDocplainResult.
int docplain_parse(const wchar_t* path, const DocplainCallbacks* callbacks, DocplainCancelCheck cancel,
                   void* cancelContext);
}
