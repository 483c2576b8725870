// PLACEHOLDER until its owner fills it in.
#include "books/book/cBkmBook.h"

#include "books/book/cBookBook.h"

cBkmBook::cBkmBook(cBookBook& owner) : owner_(owner) {}
cBkmBook& cBkmBook::operator=(const cBkmBook& other) { current_ = other.current_; return *this; }
bool cBkmBook::queryBookmark(const char*, sBookBookmark&, const int64_t*) { return false; }
bool cBkmBook::moveTo(int, int64_t) { return false; }
int cBkmBook::count() { return 0; }
bool cBkmBook::setAtPos(int, int) { return false; }
int cBkmBook::deleteLastBookmark() { return 0; }
bool cBkmBook::deleteVoiceLabel() { return false; }
std::string cBkmBook::voiceLabelPath(const sBookBookmark&) { return {}; }
std::string cBkmBook::currentVoiceLabelPath() { return {}; }
cComplexPhrase& cBkmBook::appendLabelOrNumber(cComplexPhrase& phrase, bool) { return phrase; }
