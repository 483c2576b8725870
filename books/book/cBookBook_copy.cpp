// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

int cBookBook::CopyToExternalCard() { return 0; }
int cBookBook::RemoveFromExternalCard() { return 0; }
