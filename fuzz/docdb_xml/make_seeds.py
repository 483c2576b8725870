#!/usr/bin/env python3
"""Writes the XML conversion fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Each seed is one byte (the progress report at which the caller stops, 0 never) and the file.
DocBook as pandoc writes it (its own 4.5 declaration, and declared 4.1.2 as LibreOffice's
export declares it), flat Word packages as Word saves them (several runs per paragraph,
tables, blank runs, parts in other orders), other XML (XHTML, Word 2003 XML, FB2, SVG),
other encodings (UTF-16 with a mark, Windows-1251 declared), a para long enough to be cut at
full stops, broken XML, and documents that name outside files. One input the fuzzer found is
kept beside them: word_2003_not_the_declared_encoding.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

MARKDOWN = """# Глава первая

Первый абзац. Второе *предложение* с **выделением**, т.е. сокращением.

Третий абзац: список ниже.

- пункт один;
- пункт два.

## Раздел

| А | Б |
|---|---|
| 1 | 2 |

> Цитата. Ещё цитата.
"""


def pandoc_docbook():
    return subprocess.run(["pandoc", "-s", "-f", "markdown", "-t", "docbook4"], input=MARKDOWN.encode(),
                          capture_output=True, check=True).stdout


def docbook_412(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE article PUBLIC "-//OASIS//DTD DocBook XML V4.1.2//EN" '
            '"http://www.oasis-open.org/docbook/xml/4.1.2/docbookx.dtd">\n<article>\n' + body + '</article>\n')


def word_run(text, bold=False):
    props = '<w:rPr><w:b/><w:lang w:val="ru-RU"/></w:rPr>' if bold else '<w:rPr><w:lang w:val="ru-RU"/></w:rPr>'
    return '<w:r>' + props + '<w:t xml:space="preserve">' + text + '</w:t></w:r>'


def word_package(paragraphs, document_first=False):
    rels = ('<pkg:part pkg:name="/_rels/.rels" pkg:contentType="application/vnd.openxmlformats-package.'
            'relationships+xml" pkg:padding="512"><pkg:xmlData><Relationships xmlns="http://schemas.openxmlformats.'
            'org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
            'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>'
            '</pkg:xmlData></pkg:part>\n')
    document = ('<pkg:part pkg:name="/word/document.xml" pkg:contentType="application/vnd.openxmlformats-'
                'officedocument.wordprocessingml.document.main+xml"><pkg:xmlData>'
                '<w:document xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" '
                'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
                'xmlns:o="urn:schemas-microsoft-com:office:office" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
                'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
                'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14">'
                '<w:body>' + paragraphs + '<w:sectPr w:rsidR="00C21A8F"><w:pgSz w:w="11906" w:h="16838"/>'
                '</w:sectPr></w:body></w:document></pkg:xmlData></pkg:part>\n')
    styles = ('<pkg:part pkg:name="/word/styles.xml" pkg:contentType="application/vnd.openxmlformats-'
              'officedocument.wordprocessingml.styles+xml"><pkg:xmlData><w:styles xmlns:w="http://schemas.'
              'openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:default="1" '
              'w:styleId="a"><w:name w:val="Normal"/></w:style></w:styles></pkg:xmlData></pkg:part>\n')
    parts = document + rels + styles if document_first else rels + document + styles
    return ('<?xml version="1.0" standalone="yes"?>\n<?mso-application progid="Word.Document"?>\n'
            '<pkg:package xmlns:pkg="http://schemas.microsoft.com/office/2006/xmlPackage">' + parts +
            '</pkg:package>')


def word_paragraph(*runs):
    return '<w:p w:rsidR="00C21A8F" w14:paraId="0A1B2C3D"><w:pPr><w:jc w:val="both"/></w:pPr>' + "".join(runs) + '</w:p>'


LONG_PARA = ("Длинный абзац без конца т.е. очень длинный. " * 140).strip()

SEEDS = {
    "pandoc_docbook45": (0, None),
    "pandoc_docbook412": (0, None),
    "pandoc_docbook412_stop_in_walk": (0, None),
    "docbook_emphasis": (0, docbook_412('<section><title>Т</title><para>Текст <emphasis>не</emphasis> здесь. '
                                        'Ещё.</para>\n<para/>\n<para>\tТабы\r\n и  пробелы.</para></section>\n')),
    "docbook_long_para": (0, docbook_412('<para>' + LONG_PARA + '</para>\n')),
    "docbook_long_para_stop": (7, docbook_412('<para>' + LONG_PARA + '</para>\n')),
    "docbook_cp1251": (0, ('<?xml version="1.0" encoding="windows-1251"?>\n<!DOCTYPE book PUBLIC '
                           '"-//OASIS//DTD DocBook XML V4.1.2//EN" "docbookx.dtd">\n<book><para>'
                           ).encode() + "Привет, мир. Второе.".encode("cp1251") + b'</para></book>\n'),
    "docbook_utf16": (0, ('\ufeff<?xml version="1.0" encoding="UTF-16"?>\n<!DOCTYPE article PUBLIC '
                          '"-//OASIS//DTD DocBook XML V4.1.2//EN" "x.dtd">\n<article><para>Смайлик \U0001F600. '
                          'Дальше.</para></article>\n').encode("utf-16-le")),
    "word_runs": (0, word_package(word_paragraph(word_run("Обычный текст. "), word_run("Жирный.", True)) +
                                  word_paragraph(word_run("Второй абзац. Ещё предложение.")) +
                                  '<w:p/><w:tbl><w:tr><w:tc>' + word_paragraph(word_run("Ячейка.")) +
                                  '</w:tc></w:tr></w:tbl>' + word_paragraph(word_run("   "), '<w:r><w:t/></w:r>'))),
    "word_document_first": (0, word_package(word_paragraph(word_run("Первым идёт документ.")), True)),
    "word_long_run": (0, word_package(word_paragraph(word_run(LONG_PARA)))),
    "word_stop_in_runs": (12, word_package(word_paragraph(word_run("Раз. Два."), word_run("Три.")) * 4)),
    "word_no_document_part": (0, word_package("").replace("/word/document.xml", "/word/other.xml")),
    "word_2003_xml": (0, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<?mso-application '
                         'progid="Word.Document"?>\n<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/'
                         'word/2003/wordml"><w:body><w:p><w:r><w:t>Старый формат.</w:t></w:r></w:p></w:body>'
                         '</w:wordDocument>\n'),
    "xhtml": (0, '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" '
                 '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">\n<html xmlns="http://www.w3.org/1999/xhtml">'
                 '<head><title>Т</title></head><body><p>Абзац.</p></body></html>\n'),
    "fb2": (0, '<?xml version="1.0" encoding="utf-8"?>\n<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" '
               'xmlns:l="http://www.w3.org/1999/xlink"><body><section><p>Книга.</p></section></body></FictionBook>\n'),
    "svg": (0, '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>Рисунок</text></svg>'),
    "malformed_last_line": (0, docbook_412("<para>Один.</para>\n" * 30).replace("</article>", "</artcle>")),
    "malformed_stop_in_parse": (3, docbook_412("<para>Один.</para>\n" * 30).replace("</article>", "</artcle>")),
    "not_xml": (0, "Просто текст.\nБез разметки.\n"),
    "empty": (0, ""),
    "external_entity": (0, '<!DOCTYPE article PUBLIC "-//OASIS//DTD DocBook XML V4.1.2//EN" "x.dtd" [\n'
                           '<!ENTITY e SYSTEM "file:///etc/passwd">\n<!ENTITY % p SYSTEM "file:///etc/hostname"> %p;\n'
                           ']>\n<article><para>До &e; после.</para></article>\n'),
    "entity_expansion": (0, '<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
                            '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">'
                            ']>\n<r><para>&d;&d;&d;</para></r>\n'),
    "not_the_declared_encoding": (0, '<?xml version="1.0" encoding="UTF-7"?>\n<r><para>Текст.</para></r>\n'),
    # Document types without a public identifier.
    "doctype_internal_subset": (0, '<!DOCTYPE r [<!ENTITY e "Текст.">]>\n<r><para>&e;</para></r>\n'),
    "doctype_system_only": (0, '<!DOCTYPE article SYSTEM "docbookx.dtd">\n<article><para>Без PUBLIC.</para></article>\n'),
}


def main():
    os.makedirs(CORPUS, exist_ok=True)
    pandoc = pandoc_docbook()
    start = pandoc.index(b"<!DOCTYPE")
    end = pandoc.index(b">", start)
    pandoc412 = (pandoc[:start] + b'<!DOCTYPE article PUBLIC "-//OASIS//DTD DocBook XML V4.1.2//EN" '
                 b'"http://www.oasis-open.org/docbook/xml/4.1.2/docbookx.dtd">' + pandoc[end + 1:])
    contents = {"pandoc_docbook45": pandoc, "pandoc_docbook412": pandoc412,
                "pandoc_docbook412_stop_in_walk": pandoc412}
    stops = {"pandoc_docbook412_stop_in_walk": pandoc412.count(b"\n") + 3}
    for name, (stop, body) in SEEDS.items():
        data = contents.get(name, body)
        if isinstance(data, str):
            data = data.encode()
        with open(os.path.join(CORPUS, name), "wb") as out:
            out.write(bytes([stops.get(name, stop)]) + data)


if __name__ == "__main__":
    main()
