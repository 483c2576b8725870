// The program's own UTF-8 coder: one decoding step by the program's lenient rules (sequences
// cut short keep what was gathered and leave the byte that cut them to the next character;
// forbidden forms are unreadable) and the encoding of one UTF-16 unit. Every UTF-8 conversion
// of the table and cu_ groups is built on these two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum eUtf8Step {
  eUtf8Char,     // a complete character
  eUtf8Broken,   // a sequence cut short by a byte that is not a continuation byte (that
                 // byte is not consumed: `next` is its position), or a
                 // complete one that is overlong, a surrogate or beyond U+10FFFF (its
                 // unit is then U+FFFD)
  eUtf8End,      // the NUL byte or the end of the text
  eUtf8BadLead,  // a byte that cannot begin a sequence
};

struct Utf8Step {
  eUtf8Step kind;
  wchar_t unit;     // the character (code points above U+FFFF already made U+25A1)
  size_t next;      // the position after the bytes consumed
  bool atEnd;       // a broken sequence that ran into the end of the text
};

// Whether `lead` begins a multi-byte sequence; gives its continuation count and its value bits.
bool utf8_lead(unsigned char lead, unsigned& continuations, unsigned long& value);

// Decodes the character at `pos`; the end of the view counts as the terminating NUL.
Utf8Step utf8_decode_step(std::string_view text, size_t pos);

// Appends the UTF-8 form of one UTF-16 unit (surrogates are encoded like other units).
void utf8_append_unit(std::string& out, wchar_t unit);

// The number of UTF-8 bytes of one UTF-16 unit.
size_t utf8_unit_length(wchar_t unit);

// Hands each character decoded by the lenient rules to `sink` (a callable taking the
// Utf8Step and returning false to stop after it), up to a byte that cannot begin a sequence
// or the end; returns the position after the last byte read.
template <typename Sink>
size_t utf8_decode_each(std::string_view text, Sink&& sink)
{
  size_t pos = 0;
  for (;;) {
    const Utf8Step step = utf8_decode_step(text, pos);
    if (step.kind == eUtf8End || step.kind == eUtf8BadLead) return pos;
    pos = step.next;
    if (!sink(step) || step.atEnd) return pos;
  }
}
