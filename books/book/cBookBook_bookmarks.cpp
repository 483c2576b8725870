// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

bool cBookBook::recentBookmarkId(int64_t*) { return false; }
int cBookBook::bkmInsert() { return 0; }
int cBookBook::deleteLastBookmark() { return 0; }
int cBookBook::deleteAllBookmarks() { return 0; }
bool cBookBook::recordBookmarkVoiceLabel() { return false; }
bool cBookBook::deleteBookmarkVoiceLabel() { return false; }
int cBookBook::goBookmark(int, int64_t, bool) { return 0; }
void cBookBook::sayCurrentBookmark(bool) {}
cComplexPhrase& cBookBook::appendBookmarkText(cComplexPhrase& out, bool) { return out; }
bool cBookBook::jumpRepeatOrCancel(bool) { return false; }
int cBookBook::bkmGetIdList(std::vector<int64_t>&) { return 0; }
