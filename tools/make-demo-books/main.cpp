// make-demo-books <host folder>: writes the demo DAISY and talking books and text documents into
// the folder that holds a device root's external card, leaving books already there alone.
#include "tools/make-demo-books/demo_books.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: make-demo-books <host folder of the card>\n");
    return 64;
  }
  try {
    for (const sDemoBookResult& book : makeDemoBooks(argv[1])) {
      std::printf("make-demo-books: %s %s\n", book.made ? "made" : "kept", book.folder.c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-demo-books: %s\n", error.what());
    return 1;
  }
  return 0;
}
