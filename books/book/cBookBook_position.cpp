// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

int cBookBook::sayPositionInfo(int) { return 0; }
bool cBookBook::stepByPassBy(bool) { return false; }
int cBookBook::stepByFragment(bool) { return 0; }
int cBookBook::stepByBook(bool, bool) { return 0; }
bool cBookBook::getAbsolutePlaypos(int*, int*) { return false; }
bool cBookBook::setAbsolutePlaypos(int, int) { return false; }
int cBookBook::estimateDurations(unsigned*, uint64_t*) { return 0; }
bool cBookBook::fragmentDuration(size_t, unsigned*) { return false; }
int cBookBook::completeDurations() { return 0; }
void cBookBook::_reportAbsolutePlayPos() {}
