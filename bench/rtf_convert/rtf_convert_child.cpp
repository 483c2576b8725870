// The measured side of bench_rtf_convert: one conversion in a process that, like the program,
// links nothing but the conversion library; without arguments it only starts and ends, which
// gives the floor of process start and library loading.
#include "txtextract/txtextract.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc == 1) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [SOURCE DESTINATION]\n", argv[0]);
    return 2;
  }
  if (ConvertRtf2Txt(argv[1], argv[2], nullptr, nullptr) != 0) return 0;
  std::fprintf(stderr, "%s: conversion of %s failed\n", argv[0], argv[1]);
  return 1;
}
