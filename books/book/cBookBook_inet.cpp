// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

int cBookBook::onNavByLists(int) { return 0; }
int cBookBook::sayInternetListName(int) { return 0; }
void cBookBook::appendAuthorAndName(cComplexPhrase&) {}
int cBookBook::sayTitleAndAuthor() { return 0; }
cComplexPhrase& cBookBook::appendBookState(cComplexPhrase& out) { return out; }
bool cBookBook::isMediaTypeSupported(int) { return false; }
void cBookBook::sayModeHelp() {}
int cBookBook::MakeInternetBookOffline(uint32_t) { return 0; }
int cBookBook::RemoveThisInternetBook() { return 0; }
