// Russian names said in place of characters that Windows-1251 cannot hold, so that a Greek
// word or a sign in a title or a sentence is heard, not dropped.
#pragma once

// The name of a Greek letter (with or without its accents; both cases have one name) or of a
// common mathematical or currency sign; null for any other character.
const char16_t* speakable_char_name(char16_t ch);
