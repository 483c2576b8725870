// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

bool cBookBook::bookMenu(bool) { return false; }
