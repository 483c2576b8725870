// One conversion of a DAISY book's navigation, as a small command-line converter would run it:
// the benchmark times this program against xmllint, so that both start alike (a program that
// also carries the benchmark's own libraries would spend its start-up on them).
#include "txtextract/txtextract.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  // Started with nothing to convert: the cost of the program's start alone.
  if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION (device paths)\n", argv[0]);
    return 2;
  }
  char error[1024] = {};
  if (ConvertDaisy2BIN(argv[1], argv[2], error, sizeof error) != 0) return 0;
  std::fprintf(stderr, "%s: conversion of %s failed: %s\n", argv[0], argv[1], error);
  return 1;
}
