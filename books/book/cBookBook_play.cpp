// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

int cBookBook::play() { return 0; }
int cBookBook::playSd() { return 0; }
int cBookBook::playHttp() { return 0; }
int cBookBook::carryRewind(bool, int) { return 0; }
void cBookBook::saveBookAndVolumePosition(const cStackElementBase*) {}
void cBookBook::saveInternetPosition(int, int, int, int) {}
int cBookBook::sayInternetSizeAndTime() { return 0; }
