#!/usr/bin/env python3
"""Writes the RTF conversion fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Documents as WordPad, Word and LibreOffice save them (tables of fonts, colours and styles,
document information, generator marks, pictures as hexadecimal and as binary data, fields,
footnotes, Unicode words with code-page fallbacks, Cyrillic as hexadecimal characters of code
page 1251), one long enough for several progress calls, and the syntax's corner cases.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def hexed(text):
    return "".join("\\'%02x" % b if b > 127 else chr(b) for b in text.encode("cp1251"))


WORDPAD = (r"{\rtf1\ansi\ansicpg1251\deff0\nouicompat\deflang1049{\fonttbl{\f0\fnil\fcharset204 Calibri;}}" "\n"
           r"{\colortbl ;\red255\green0\blue0;}" "\n"
           r"{\*\generator Riched20 10.0.19041}\viewkind4\uc1 " "\n"
           r"\pard\sa200\sl276\slmult1\f0\fs22\lang1049 " + hexed("Привет, мир!") + r"\par" "\n"
           r"{\pict{\*\picprop}\wmetafile8\picw2646\pich2646\picwgoal1500\pichgoal1500 " "\n"
           "0100090000035e0000000000350000000000040000000301080005000000\n}\\par\n}\n")

WORD = (r"{\rtf1\adeflang1025\ansi\ansicpg1251\uc1\adeff31507\deff0\deflang1049"
        r"{\fonttbl{\f0\fbidi \froman\fcharset204\fprq2{\*\panose 02020603050405020304}Times New Roman;}}" "\n"
        r"{\colortbl;\red0\green0\blue0;}{\*\defchp \f31506\fs22\lang1049 }"
        r"{\stylesheet{\ql \li0\ri0\sa200 \snext0 \sqformat \spriority0 Normal;}{\*\cs10 \additive Default Paragraph Font;}}" "\n"
        r"{\*\rsidtbl \rsid7612285}{\mmathPr\mmathFont34\mbrkBin0\mbrkBinSub0}"
        r"{\info{\title " + hexed("Глава") + r"}{\author User}{\creatim\yr2023\mo5\dy1\hr10\min2}}" "\n"
        r"{\*\xmlnstbl {\xmlns1 http://schemas.microsoft.com/office/word/2003/wordml}}\paperw11906\paperh16838" "\n"
        r"{\header \pard\plain {\insrsid1 " + hexed("Колонтитул") + r"\par }}"
        r"{\*\ftnsep \pard\plain {\insrsid1 \chftnsep \par }}" "\n"
        r"\pard\plain \ql\fs24\lang1049 {\*\bkmkstart _GoBack}{\*\bkmkend _GoBack}{\insrsid1 " + hexed("«Текст» — ")
        + r"\ldblquote q\rdblquote \u8470\'b9 5 }"
        r"{\field{\*\fldinst {\insrsid1  HYPERLINK " '"http://example.ru/"' r" }{\*\datafield 00d0c9ea79f9}}"
        r"{\fldrslt {\cs15\ul\cf2 " + hexed("ссылка") + r"}}}{\cs16\super \chftn {\footnote \pard\plain {\cs16\super \chftn }"
        r"{ " + hexed("Сноска") + r"}}}{\insrsid1 .\par }" "\n"
        r"{\*\shppict{\pict{\*\picprop\shplid1025{\sp{\sn shapeType}{\sv 75}}}\picw1764\pich1764\pngblip"
        r"{\*\blipuid 5ee2f24f8f5b2bfa0ea4d0a1e6bd8c16}89504e470d0a1a0a0000000d49484452}}"
        r"{\nonshppict{\pict\wmetafile8\bliptag1591937423 0100090000035e000000}}" "\n"
        r"{\*\themedata 504b030414000600080000002100828abc13fa0000001c020000}" "\n"
        r"{\*\latentstyles\lsdstimax376{\lsdlockedexcept \lsdqformat1 \lsdpriority0 \lsdlocked0 Normal;}}" "\n"
        r"{\*\datastore 0105000002000000180000004d73786d6c322e}}" "\n")

LIBREOFFICE = (r"{\rtf1\ansi\deff4\adeflang1025" "\n"
               r"{\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}{\f3\froman\fprq2\fcharset204 Liberation Serif{\*\falt Times New Roman};}}" "\n"
               r"{\stylesheet{\s0\snext0\rtlch\af7\afs24\alang1081 \ltrch\lang1049\loch\f3\fs24 Normal;}" "\n}"
               r"{\*\generator LibreOffice/7.3.7.2$Linux_X86_64 LibreOffice_project/30$Build-2}"
               r"{\info{\creatim\yr2023\mo5\dy1\hr10\min2}}{\*\userprops{\propname AppVersion}\proptype30{\staticval 16.0000}}" "\n"
               r"{\*\pgdsctbl" "\n" r"{\pgdsc0\pgdscuse451\pgwsxn11906\pghsxn16838\pgdscnxt0 Default Page Style;}}" "\n"
               r"{\*\ftnsep\chftnsep}\pgndec\pard\plain \s0\f3\fs24\lang1049{\rtlch \ltrch\loch" "\n"
               r"\u1057\'d1\u1087\'ef\u1080\'e8\u1089\'f1\u1086\'ee\u1082\'ea: \u1025\'a8\u1083\'eb}" "\n"
               r"\par \pard\plain {\uc2 \u20013\'3f\'3f\uc1 \u8230\'85}" "\n" r"\par }")

BINARY_PICTURE = (rb"{\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset204 Arial;}}\f0 \'c4\'ee{\pict\wmetafile8\bin12 "
                  + b"}{\\par\0\xff\r\n{\\" + rb"}\'ef\'ee\par}")

LONG = (r"{\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}"
        + "".join(r"\pard\f0\fs24 " + hexed("Строка номер %d." % i) + r"\par" "\n" for i in range(120)) + "}")

SEEDS = {
    "wordpad": WORDPAD,
    "word": WORD,
    "libreoffice": LIBREOFFICE,
    "binary_picture": BINARY_PICTURE,
    "long": LONG,
    "hello": r"{\rtf1\ansi\ansicpg1251 Hello\par World}",
    "starred": r"{\*\unknownword stuff}x{\*\par y}",
    "hex": r"{\'e0\'C0 \'e" "\r\n" r"0}",
    "bad_hex": r"{a\'g0}",
    "backslash_line_feed": "a\\\nb\\\r\nc",
    "unbalanced_open": "{{a}",
    "unbalanced_close": "{a}}b",
    "nested_100": "{" * 100 + "deep" + "}" * 100,
    "nested_101": "{" * 101 + "deep" + "}" * 101,
    "bin_without_digits": r"{\fs24 A\bin BCDEFGHIJKLMNOPQRSTUVWXYZ}",
    "bin_huge": r"{a{\pict\bin99999999999999999999 data}}more",
    "overlong": "{\\" + "q" * 40 + r" x\fs123456789012345678901234567890 y}",
    "trailing_backslash": "{a}\\",
}


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name, content in SEEDS.items():
        data = content if isinstance(content, bytes) else content.encode("latin-1")
        with open(os.path.join(CORPUS, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
