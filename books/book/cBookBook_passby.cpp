// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

int cBookBook::loadPassBy() { return 0; }
int cBookBook::restorePassBy() { return 0; }
void cBookBook::savePassBy() {}
void cBookBook::resetPassBy() {}
void cBookBook::changePassBy(int) {}
void cBookBook::sayPassBy() {}
int cBookBook::sayCurrentItem(int) { return 0; }
cComplexPhrase& cBookBook::appendBookAndFragment(cComplexPhrase& phrase, bool) { return phrase; }
int cBookBook::sayBookAndFragment(bool) { return 0; }
