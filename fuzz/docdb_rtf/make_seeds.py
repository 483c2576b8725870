#!/usr/bin/env python3
"""Writes the seed corpus of the documents' RTF converter fuzzer (run once; seeds are kept in
corpus/). Every seed is one byte that chooses the progress report at which the run is asked
to stop (0 never) followed by the RTF file.

Seeds: pandoc's RTF of Russian Markdown (run at seed time), the word-processor documents and
corner cases of the txtextract RTF corpus beside this folder, and the converter's own cases
(code pages, \\uN with \\ucN fallbacks, destinations, tables, binary data, paragraph ends).
One input the fuzzer found is kept beside them: fonttbl_stopped_at_last_report.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
WILD = os.path.join(HERE, "..", "rtf_convert", "corpus")

MARKDOWN = """# Глава первая

Это первое предложение. А вот второе! Третье ли?

Второй абзац с «кавычками» — и тире. В нём есть *курсив*, **жирный** текст и [ссылка](http://example.org).

- Пункт списка.
- Ещё пункт.

| Имя | Город |
|-----|-------|
| Анна | Москва |

Сноска здесь[^1]. Конец.

[^1]: Текст сноски.
"""


def doc(body):
    return "{\\rtf1\\ansi\\deff0" + body + "}"


OWN = {
    "cp1251_hex": doc("\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2.\\par \\'cc\\'e8\\'f0.\\par"),
    "no_codepage_unicode": doc("\\u1055?\\u1088?\\u1080?. \\u171?x\\u187? \\u8212- \\u8470?\\par"),
    "uc_fallbacks": doc("\\ansicpg1251\\uc2 \\u1055\\'3f\\'3f{\\uc0 \\u1080\\'e8}\\u-3913?\\uc1 \\u233\\'e9?\\par"),
    "other_codepages": doc("\\ansicpg1252 Caf\\'e9 \\u1055?\\par\\ansicpg65001 \\'d0\\'9f\\par"
                           "\\ansicpg20866 \\'f0\\par\\ansicpg77777 lost\\par\\ansicpg-5 x\\par"),
    "destinations": doc("{\\fonttbl{\\f0 Arial;}}{\\info{\\title T}}{\\*\\unknown x}{\\header h\\par}"
                        "Body{\\footnote note\\par} text.{\\pict\\bin6 \x00{}\\\\{}\\par"),
    "table": doc("\\trowd\\cellx1000 One\\cell Two\\cell\\row\\trowd Three\\cell\\row"),
    "named": doc("\\lquote a\\rquote\\~\\emdash\\~b\\endash c\\bullet\\line d\\tab e\\_f\\-g.\\par"),
    "last_paragraph": doc("First.\\par Last without an end."),
    "zero_bytes": doc("a\\'00b\\u0?c\x00d.\\par"),
    "bin_parameters": doc("\\fs24 a\\bin b\\bin0 c{\\bin99999999999999999999 x}"),
    "long_parameters": doc("\\fs99999999999999999999 a\\u99999999999? b\\u-99999999999? c\\par"),
    "hex_in_skipped": doc("{\\*\\x \\'zz}ok\\par"),
    # Fonts whose charset names the code page of their text, as Word writes them on a Western
    # system; groups, \\plain and a table without entry groups change the font.
    "font_charsets": "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
                     "{\\f1\\fswiss\\fcharset204 Arial;}{\\f2\\fcharset238 CE;}{\\f3\\fcharset128 Mincho;}"
                     "{\\f4\\fcharset2 Symbol;}{\\f5\\cpg1253 Greek;}{\\f6 NoCharset;}}"
                     "\\pard\\plain \\f1 \\'d3\\'e2\\'e0\\'e6{\\f0 \\'e9}\\'e0 \xcf\\plain \\'e9 {\\f2 \\'a3}"
                     "{\\f3 \\'82\\'a0\\'82}{\\f4 \\'b7}{\\f5 \\'e1}{\\f6 \\'e9}\\f99 \\'e9\\f-1 x\\u-10179?\\u-8703?"
                     "\\u-10179?.\\par}",
    "font_table_without_groups": "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl\\f0\\fcharset0 A;\\f1\\fcharset204 B;"
                                 "\\f1\\fcharset161 B2;\\fcharset204}\\'cf\\f0\\'e9\\par}",
}


def write(name, selector, content):
    data = content if isinstance(content, bytes) else content.encode("latin-1")
    with open(os.path.join(CORPUS, name), "wb") as f:
        f.write(bytes([selector]) + data)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name, content in OWN.items():
        write(name, 0, content)
    rtf = subprocess.run(["pandoc", "-f", "markdown", "-t", "rtf", "-s"], input=MARKDOWN.encode("utf-8"),
                         stdout=subprocess.PIPE, check=True).stdout
    write("pandoc_russian", 0, rtf)
    write("pandoc_russian_stopped", 2, rtf)
    # A short file has two reports, at the start and after the last byte: stopped at the second.
    write("stopped_at_last_report", 2, doc("Short.\\par"))
    for name in sorted(os.listdir(WILD)):
        with open(os.path.join(WILD, name), "rb") as f:
            write("wild_" + name, 0, f.read())
    with open(os.path.join(WILD, "long"), "rb") as f:
        write("wild_long_stopped", 3, f.read())


if __name__ == "__main__":
    main()
