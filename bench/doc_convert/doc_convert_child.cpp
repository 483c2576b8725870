// One conversion, as a small command-line converter would run it: the benchmark times this
// program against catdoc and antiword, so that the three start alike.
#include "txtextract/txtextract.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION (device paths)\n", argv[0]);
    return 2;
  }
  if (ConvertDoc2Txt(argv[1], argv[2], nullptr) == 1) return 0;
  std::fprintf(stderr, "%s: conversion of %s failed\n", argv[0], argv[1]);
  return 1;
}
