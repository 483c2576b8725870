// The failure texts of the DAISY conversion: Russian sentences in Windows-1251 that the reader
// speaks to the user, with file names in their speakable form.
#pragma once

#include <string>
#include <string_view>

enum eDaisyText {
  eDaisyTextOpfOpen,
  eDaisyTextOpfStructure,
  eDaisyTextOpfException1,  // reading the dc-metadata element
  eDaisyTextOpfException2,  // reading the spine
  eDaisyTextOpfException3,  // finding a spine item in the manifest
  eDaisyTextOpfException4,  // reading title and publisher
  eDaisyTextSmilOpen,
  eDaisyTextSmilUnsupported,
  eDaisyTextAudioOutside,  // every clip left was refused for naming audio outside the book
  eDaisyTextNcxOpen,
  eDaisyTextNcxParse,
  eDaisyTextNcxStructure1,
  eDaisyTextNcxStructure2,
  eDaisyTextNcxStructure3,
  eDaisyTextNcxStructure5Order,
  eDaisyTextNcxStructure5Text,
  eDaisyTextNcxStructure6,
  eDaisyTextNcxStructure7,
  eDaisyTextNcxStructure8,
  eDaisyTextCreate,
  eDaisyTextException,
  eDaisyTextCancelled,
  eDaisyTextFile,  // the " Файл " that introduces the file a DAISY 3 failure belongs to
};

// The text in Windows-1251.
std::string daisy_text(eDaisyText text);

// The speakable form of a Windows-1251 path.
std::string daisy_speakable(std::string_view path);

// The text of an error that libxml2, libxml++ or the standard library raised, in Windows-1251.
std::string daisy_exception_text(eDaisyText prefix, const char* what);
