#!/usr/bin/env python3
"""Writes the zip conversion's seed corpus (run once; the seeds are kept in corpus/).

Two kinds: whole archives as Python's zipfile writes them (a DOCX, an ODT with its stored
"mimetype", an EPUB 2 of calibre's shape and an EPUB 3 of Sigil's with a prefixed package), and
the same containers as parts separated by the byte 0x1E, which the target packs itself. Each
stays below 4 KB.
"""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SEP = b"\x1e"
DECL = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

DOCX = DECL + (
    b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
    b'<w:p><w:r><w:t>\xd0\x9f\xd1\x80\xd0\xb8</w:t></w:r><w:r><w:t xml:space="preserve">\xd0\xb2\xd0\xb5\xd1\x82 </w:t>'
    b'</w:r><w:r><w:br/><w:t>&amp; more</w:t></w:r></w:p><w:sectPr/></w:body></w:document>')
ODT = DECL + (
    b'<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0">'
    b'<office:automatic-styles><style:style style:name="P1"/></office:automatic-styles><office:body><office:text>'
    b'<text:h>Title</text:h><text:p>a<text:span>b</text:span><text:s/>c</text:p></office:text></office:body>'
    b'</office:document-content>')
CONTAINER = (b'<?xml version="1.0" encoding="UTF-8"?>\n<container version="1.0" '
             b'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             b'<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             b'</rootfiles></container>')
OPF2 = (b'<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
        b'unique-identifier="id"><metadata/><manifest>'
        b'<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
        b'<item id="c2" href="ch2.xhtml" media-type="application/xhtml+xml"/>'
        b'<item id="c1" href="Text/ch1.xhtml#top" media-type="application/xhtml+xml"/>'
        b'<item id="img" href="i.png" media-type="image/png"/></manifest>'
        b'<spine toc="ncx"><itemref idref="c1"/><itemref idref="img"/><itemref idref="c2"/></spine></package>')
OPF3 = (b"<?xml version='1.0' encoding='utf-8'?>\n<opf:package xmlns:opf='http://www.idpf.org/2007/opf' "
        b"version='3.0'><opf:manifest><opf:item href = 'Text/ch1.xhtml' id = 'c1' "
        b"media-type='application/xhtml+xml'/><opf:item id='nav' href='ch2.xhtml' properties='nav' "
        b"media-type='application/xhtml+xml'/></opf:manifest><opf:spine><opf:itemref idref='c1'/>"
        b"<opf:itemref idref='nav' linear='no'/></opf:spine></opf:package>")
CH1 = (b"<?xml version='1.0' encoding='utf-8'?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>1</title>"
       b"</head><body class=\"calibre\">\n<h1>\xd0\x93\xd0\xbb\xd0\xb0\xd0\xb2\xd0\xb0</h1>\n<p>Tom &amp; Jerry &amp "
       b"a < b<br/>&#1040;&nbsp;x</p>\n</body></html>\n")
CH2 = (b'<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml" '
       b'xmlns:epub="http://www.idpf.org/2007/ops"><body><nav epub:type="toc"><ol><li><a href="Text/ch1.xhtml">'
       b'One</a></li></ol></nav></body></html>')


def write(name, data):
    assert len(data) < 4096, name
    with open(os.path.join(CORPUS, name), "wb") as out:
        out.write(data)


def archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data, method in entries:
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), data, compress_type=method)
    return buffer.getvalue()


D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
os.makedirs(CORPUS, exist_ok=True)
write("docx.zip", archive([("[Content_Types].xml", DECL + b"<Types/>", D), ("word/document.xml", DOCX, D)]))
write("odt.zip", archive([("mimetype", b"application/vnd.oasis.opendocument.text", S), ("content.xml", ODT, D),
                          ("META-INF/manifest.xml", DECL + b"<manifest:manifest/>", D)]))
write("epub2.zip", archive([("mimetype", b"application/epub+zip", S), ("META-INF/container.xml", CONTAINER, D),
                            ("OEBPS/content.opf", OPF2, D), ("OEBPS/Text/ch1.xhtml", CH1, D),
                            ("OEBPS/ch2.xhtml", CH2, D)]))
write("docx_parts", SEP.join([b"", b"", b"", DOCX, b""]))
write("odt_parts", SEP.join([b"application/vnd.oasis.opendocument.text", b"", b"", ODT, b""]))
write("epub2_parts", SEP.join([b"application/epub+zip", CONTAINER, OPF2, CH1, CH2]))
write("epub3_prefixed_parts", SEP.join([b"application/epub+zip", CONTAINER, OPF3, CH1, CH2]))
write("epub_broken_parts", SEP.join([b"application/epub+zip", CONTAINER.replace(b"full-path", b"fullpath"), OPF2]))
