/*
 * Looks up failure sentences by their enum value and builds the strings to be spoken. The table is
 * held in UTF-8 and each lookup converts its entry to Windows-1251, so text joined to a result
 * must be in that encoding too. Paths and exception messages go through separate speakable
 * conversions.
 */
#include "txtextract/daisy/daisy_texts.h"

#include "app/text/codepage.h"
#include "app/text/speakable_cp1251.h"
#include "app/utils/filename_speech.h"

namespace {

// Kept readable in UTF-8 and converted when used. They are spoken as they stand, trailing
// blanks included.
const char* const kTexts[] = {
    "Ошибка открытия файла о пэ эф ",
    "Ошибка структуры файла ",
    "Исключение 1 в функции парсе о пэ эф три. ",
    "Исключение 2 в функции парсе о пэ эф три. ",
    "Исключение 3 в функции парсе о пэ эф три. ",
    "Исключение 4 в функции парсе о пэ эф три. ",
    "Ошибка открытия файла ",
    "Неподдерживаемый формат файла смил ",
    "Отклонён файл вне папки книги ",
    "Не могу открыть файл",
    "Ошибка разбора файла",
    "Ошибка 1 структуры файла эн си икс ",
    "Ошибка 2 структуры файла. Не могу получить значение плей ордэр для элемента нав мап",
    "Ошибка 3 структуры файла. Не могу получить значение плей эс эр си элемента нав мап",
    "Ошибка 5 структуры файла. Не могу получить значение плей ордер элемента пейдж таргет",
    "Ошибка 5 структуры файла. Лишний текст элемента нав лейбл для пейдж таргет",
    "Ошибка 6 структуры файла. Не могу получить текст элемента пейдж таргет",
    "Ошибка 7 структуры файла. Не могу получить текст номера элемента пейдж таргет",
    "Ошибка 8 структуры файла. Не могу получить текст эс эр си",
    "Ошибка создания файла ",
    "Исключение в функции конверт дейзи ту бин. ",
    "Отменено",
    " Файл ",
};

// The enum counts from 0 and eDaisyTextFile is its last value, so adding one gives the count. This
// catches a missing or extra text but not two in the wrong order.
static_assert(sizeof kTexts / sizeof kTexts[0] == eDaisyTextFile + 1, "one text per eDaisyText");

}  // namespace

std::string daisy_text(eDaisyText text) { return utf8_to_cp1251_str(kTexts[text]); }

std::string daisy_speakable(std::string_view path) { return filename_to_speech_str(std::string(path)); }

std::string daisy_exception_text(eDaisyText prefix, const char* what)
{
  // Nothing is put between the two parts: the blank that ends the prefix separates them. A null
  // `what` counts as an empty message.
  return daisy_text(prefix) + speakable_text_cp1251(what != nullptr ? what : "");
}
