// PLACEHOLDER until its owner fills it in.
#include "books/book/cBookBook.h"

int cBookBook::goNextFragment(int, bool, bool, bool, bool) { return 0; }
int cBookBook::goNextFragmentSd(int, bool, bool, bool) { return 0; }
int cBookBook::goNextFragmentHttp(int, bool, bool, bool) { return 0; }
int cBookBook::stepFragmentHeld(int) { return 0; }
int cBookBook::rewindIntoNeighbourBook(bool) { return 0; }
int cBookBook::continueRewindBackward() { return 0; }
int cBookBook::continueRewindForward() { return 0; }
void cBookBook::goBeginFragment(int, bool) {}
void cBookBook::goBeginBook(int, bool) {}
void cBookBook::goBeginVolume(int, bool) {}
bool cBookBook::goFragmentNumber(int, bool) { return false; }
int cBookBook::goBookNumber(int, int, bool) { return 0; }
int cBookBook::stepNumberHeld(int, bool*, int, int, int*) { return 0; }
