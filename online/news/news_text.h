// The texts news items are saved and read under: the file name a saved item gets from its
// title, and the plain text of an HTML description.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>

// The longest name makeSafeFileName gives, in bytes of its UTF-8 form: with a four-character
// extension it stays within the host's 255-byte names, and under the deepest save folder
// ("/External Card/Сохраненные новости и статьи/") within the device's 259-character paths.
constexpr size_t kSafeFileNameMaxUtf8 = 200;

// The Windows-1251 title reduced to a file name: letters (Latin, Cyrillic with Ё and ё),
// digits, the blank and the signs ! ? . , + - = @ / : & % $ ( ) { } [ ] ; _ ~ | * " \ are kept,
// as are the no-break space, the left guillemet, line feed and tab; every other character is
// dropped. Of the kept ones / : ? | * " \, tab, line feed, no-break space and left guillemet
// become "_". A longer result is cut to kSafeFileNameMaxUtf8 at a whole character. May be
// empty.
std::string makeSafeFileName(const std::string& title1251);

// The plain text (UTF-8) of an HTML text (UTF-8): the texts of all elements in document order,
// children after the first one separated by a blank, line breaks made blanks. Empty when the
// parser makes no document of it.
std::string htmlToText(const std::string& html);

// The text of a node: a text node's content, an element's child texts (each non-empty one after
// the first child preceded by a blank); empty for any other kind of node.
std::string collectNodeText(const xmlNode* node);

// Every line feed, then every carriage return, made a blank.
std::string replaceLineBreaks(std::string text);
