// The C face of docplain's PDF module, the one part of docplain that needs poppler. docplain
// loads it when the first PDF is read, so that poppler and the libraries it pulls in (NSS,
// fontconfig, freetype, the image codecs) stay out of the program's start.
#pragma once

#include <cstddef>

extern "C" {

// What opening a PDF gives.
enum eDocplainPdfOpen { eDocplainPdfOpened = 0, eDocplainPdfDamaged = 1, eDocplainPdfLocked = 2 };

// Opens the file at the host path; on eDocplainPdfOpened, `document` and `pages` are set and
// the document is closed with docplain_pdf_close.
typedef int (*DocplainPdfOpen)(const char* hostPath, void** document, int* pages);
// The page's text in reading order as UTF-8, malloc'ed into `text` (free with
// docplain_pdf_free_text); false when the page cannot be read.
typedef int (*DocplainPdfPageText)(void* document, int index, char** text, size_t* length);
typedef void (*DocplainPdfFreeText)(char* text);
typedef void (*DocplainPdfClose)(void* document);

int docplain_pdf_open(const char* hostPath, void** document, int* pages);
int docplain_pdf_page_text(void* document, int index, char** text, size_t* length);
void docplain_pdf_free_text(char* text);
void docplain_pdf_close(void* document);
}
