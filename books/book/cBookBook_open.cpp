// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

int cBookBook::loadBookForMedia(cMedia&) { return 0; }
int cBookBook::loadBook(cMedia&, int, int, int, bool) { return 0; }
int cBookBook::parseBookfile() { return 0; }
int cBookBook::loadInternetList(int, uint32_t*) { return 0; }
int cBookBook::openInternetBook(int, int, bool) { return 0; }
cComplexPhrase& cBookBook::appendTitleAndAuthor(cComplexPhrase& out) { return out; }
