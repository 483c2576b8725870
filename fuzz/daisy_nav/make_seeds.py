#!/usr/bin/env python3
"""Writes the DAISY navigation fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Each seed is one small book: "ncc.html", "book.opf", "book.ncx", "s1.smil" and "s2.smil" joined
by the byte 0x1E, as the fuzz target splits them. DAISY 2.02 books as producers write them
(XHTML NCC with SMIL 1.0, audio in a seq or directly in the par, entities of the XHTML DTD, an NCC
without namespace), DAISY 3 books (package, NCX with nested points and a page list, DTB SMIL with
full, partial and timecount clock values), both at once, and a few broken or hostile ones. The
shapes of production tools as well: NCC links to pars with nested note seqs and byte-order marks,
and a first-edition NCX without playOrder or namespaces whose pages have a value and no class.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SEP = "\x1e"

XHTML = ('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
         '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n')


def ncc(body, depth="2", namespace=True, title="Book"):
    html = '<html xmlns="http://www.w3.org/1999/xhtml">' if namespace else "<html>"
    depth_meta = f'<meta name="ncc:depth" content="{depth}"/>\n' if depth is not None else ""
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + XHTML + html + "\n<head>\n"
            f'<title>{title}</title>\n<meta name="dc:title" content="{title}"/>\n'
            '<meta name="dc:creator" content="Author"/>\n<meta name="ncc:charset" content="utf-8"/>\n'
            + depth_meta + "</head>\n<body>\n" + body + "</body>\n</html>\n")


def smil10(pars):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<!DOCTYPE smil PUBLIC "-//W3C//DTD SMIL 1.0//EN" "http://www.w3.org/TR/REC-smil/SMIL10.dtd">\n'
            '<smil>\n<head>\n<layout><region id="txtView"/></layout>\n</head>\n<body>\n<seq dur="9.5s">\n'
            + pars + "</seq>\n</body>\n</smil>\n")


def par10(text_id, clips, in_seq=True):
    audio = "".join(f'<audio src="{src}" clip-begin="{b}" clip-end="{e}" id="a_{text_id}"/>\n'
                    for src, b, e in clips)
    if in_seq:
        audio = "<seq>\n" + audio + "</seq>\n"
    return f'<par endsync="last">\n<text src="ncc.html#{text_id}" id="{text_id}"/>\n{audio}</par>\n'


def dtb_smil(pars, public_id="-//NISO//DTD dtbsmil 2005-2//EN"):
    doctype = (f'<!DOCTYPE smil PUBLIC "{public_id}" "http://www.daisy.org/z3986/2005/dtbsmil-2005-2.dtd">\n'
               if public_id else "")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + doctype
            + '<smil xmlns="http://www.w3.org/2001/SMIL20/">\n<head>\n<meta name="dtb:uid" content="b"/>\n'
            '</head>\n<body>\n<seq id="root">\n' + pars + "</seq>\n</body>\n</smil>\n")


def dtb_par(pid, src, begin, end):
    return (f'<par id="{pid}">\n<text src="book.xml#{pid}"/>\n'
            f'<audio src="{src}" clipBegin="{begin}" clipEnd="{end}"/>\n</par>\n')


def opf(spine=("s1", "s2"), ncx_id="ncx"):
    items = (f'<item id="{ncx_id}" href="book.ncx" media-type="application/x-dtbncx+xml"/>\n'
             '<item id="s1" href="s1.smil" media-type="application/smil"/>\n'
             '<item id="s2" href="s2.smil" media-type="application/smil"/>\n')
    refs = "".join(f'<itemref idref="{i}"/>\n' for i in spine)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<package xmlns="http://openebook.org/namespaces/oeb-package/1.0/" unique-identifier="uid">\n'
            '<metadata>\n<dc-metadata xmlns:dc="http://purl.org/dc/elements/1.1/">\n'
            '<dc:Title>Book</dc:Title>\n<dc:Publisher>P</dc:Publisher>\n</dc-metadata>\n</metadata>\n'
            "<manifest>\n" + items + "</manifest>\n<spine>\n" + refs + "</spine>\n</package>\n")


def nav_point(pid, cls, order, label, src, children=""):
    return (f'<navPoint id="{pid}" class="{cls}" playOrder="{order}">\n'
            f"<navLabel><text>{label}</text></navLabel>\n<content src=\"{src}\"/>\n{children}</navPoint>\n")


def page_target(order, text, src, kind="normal"):
    return (f'<pageTarget class="pagenum" type="{kind}" value="{order}" playOrder="{order}">\n'
            f"<navLabel><text>{text}</text></navLabel>\n<content src=\"{src}\"/>\n</pageTarget>\n")


def ncx(points, pages=""):
    page_list = f"<pageList>\n{pages}</pageList>\n" if pages else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd">\n'
            '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">\n<head/>\n'
            "<docTitle><text>Book</text></docTitle>\n<docAuthor><text>Author</text></docAuthor>\n"
            "<navMap>\n" + points + "</navMap>\n" + page_list + "</ncx>\n")


def write(name, parts):
    data = SEP.join(parts).encode("utf-8")
    assert len(data) < 8192, name
    with open(os.path.join(CORPUS, name), "wb") as out:
        out.write(data)


NCC_BODY = ('<h1 class="title" id="h1"><a href="s1.smil#t1">Title</a></h1>\n'
            '<h2 id="h2"><a href="s1.smil#t2">Section</a></h2>\n'
            '<span class="page-normal" id="p1"><a href="s1.smil#t3">1</a></span>\n'
            '<div class="group" id="g1"><a href="s2.smil#t1">Group</a></div>\n'
            '<h1 id="h3"><a href="s2.smil#t2">Chapter 2</a></h1>\n')
S1_10 = smil10(par10("t1", [("a.mp3", "npt=0.000s", "npt=1.500s")])
               + par10("t2", [("a.mp3", "npt=1.500s", "npt=3.000s"), ("a.mp3", "npt=3.000s", "npt=4.000s")])
               + par10("t3", [("a.mp3", "npt=4.000s", "npt=5.000s")]))
S2_10 = smil10(par10("t1", [("b.mp3", "npt=0s", "npt=2s")], in_seq=False)
               + par10("t2", [("b.mp3", "npt=0:00:02.5", "npt=1m")]))
S1_3 = dtb_smil(dtb_par("p1", "a.mp3", "0:00:00", "0:00:01")
                + dtb_par("p2", "a.mp3", "0:00:01", "0:00:02.5")
                + dtb_par("p3", "a.mp3", "00:02.5", "4s"))
S2_3 = dtb_smil(dtb_par("p1", "b.mp3", "npt=0s", "2000ms")
                + dtb_par("p2", "b.mp3", "2s", "0.001h"), "-//NISO//DTD dtbsmil 2005-1//EN")
NCX = ncx(nav_point("n1", "chapter", "1", "Chapter 1", "s1.smil#p1",
                    nav_point("n2", "section", "2", "Section 1.1", "s1.smil#p2"))
          + nav_point("n3", "appendix", "4", "Appendix", "s2.smil"),
          page_target("3", "1", "s1.smil#p3") + page_target("5", "iv", "s2.smil#p2", "front"))

os.makedirs(CORPUS, exist_ok=True)
write("daisy202_book", [ncc(NCC_BODY), "", "", S1_10, S2_10])
write("daisy202_no_namespace_entities",
      [ncc('<h1 id="h1"><a href="S1.SMIL#t1">Chapter&nbsp;1 &mdash; start</a></h1>\n'
           '<span class="page-front"><a href="s1.smil#t2">xii</a></span>\n'
           '<H2><a href="s1.smil#t3">Upper</a></H2>\n<p><a href="s2.smil">No fragment</a></p>\n',
           depth=None, namespace=False, title="Title&nbsp;one"), "", "", S1_10, S2_10])
write("daisy202_missing_smil", [ncc(NCC_BODY, depth="9")])
write("daisy3_book", ["", opf(), NCX, S1_3, S2_3])
write("daisy3_ncx_by_media_type", ["", opf(ncx_id="toc", spine=("s2", "s1", "s2")), NCX, S1_3, S2_3])
write("daisy3_structure_error",
      ["", opf(), NCX.replace('class="pagenum"', 'class="page"', 1), S1_3, S2_3])
write("both_versions", [ncc(NCC_BODY), opf(), NCX, S1_10, S2_3])
write("hostile",
      [ncc('<h1><a href="../s1.smil#t1">Out</a></h1>\n<h1><a href="s1.smil#t1">In &xxe;</a></h1>\n')
       .replace(XHTML, '<!DOCTYPE html [\n<!ENTITY xxe SYSTEM "file:///etc/passwd">\n]>\n'),
       opf(spine=("s1",)).replace('href="s1.smil"', 'href="/External Card/fuzzbook/s1.smil"'),
       NCX, smil10(par10("t1", [("../../x.mp3", "npt=0s", "npt=1s"), ("c:x.mp3", "npt=1s", "npt=2s"),
                                ("a.mp3", "npt=2s", "npt=3s")])), S2_3])

BOM = "\ufeff"
PAR_NCC_BODY = ('<h1 class="title" id="h1"><a href="s1.smil#p1">Title</a></h1>\n'
                '<h2 id="h2"><a href="s1.smil#p3">Section</a></h2>\n'
                '<span class="page-normal" id="pg1"><a href="s2.smil#p7">1</a></span>\n'
                '<h1 id="h3"><a href="s2.smil#p7">Chapter 2</a></h1>\n')
PAR_S1 = smil10('<par endsync="last" id="p1"><text src="ncc.html#h1" id="t1"/>'
                '<audio src="a.mp3" clip-begin="npt=0.000s" clip-end="npt=1.5000000s"/></par>\n'
                '<seq id="n1"><par endsync="last" id="p2"><text src="ncc.html#x" id="t2"/>'
                '<audio src="a.mp3" clip-begin="npt=1.500s" clip-end="npt=3.000s"/></par>\n'
                '<par endsync="last" id="p3n" system-required="footnote-on"><text src="ncc.html#x" id="t3n"/>'
                '<audio src="notes.mp3" clip-begin="npt=0.000s" clip-end="npt=2.000s"/></par></seq>\n'
                '<par endsync="last" id="p3"><audio src="a.mp3" clip-begin="npt=3.000s" clip-end="npt=4.000s"/></par>\n')
PAR_S2 = smil10('<par endsync="last" id="p7"><audio src="b.mp3" clip-begin="npt=0.000s" clip-end="npt=2.000s"/>'
                '<text src="ncc.html#h3" id="t7"/></par>\n')
write("daisy202_par_links_notes", [BOM + ncc(PAR_NCC_BODY), "", "", BOM + PAR_S1, PAR_S2])

FIRST_EDITION_NCX = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                     '<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx v1.1.0//EN" "http://www.loc.gov/nls/z3986/v110/ncx110.dtd">\n'
                     '<ncx version="1.1.0">\n<head/>\n<docTitle><text>Book</text></docTitle>\n<navMap>\n'
                     '<navPoint id="n1" class="chapter"><navLabel><text>One</text></navLabel><content src="s1.smil#p1"/>\n'
                     '<navPoint id="n2" class="section"><navLabel><text>Two</text></navLabel><content src="s1.smil#p2"/>'
                     '</navPoint></navPoint>\n</navMap>\n<pageList>\n'
                     '<pageTarget type="normal" value="1" id="t2"><navLabel><text>1</text>'
                     '<audio src="a.wav" clipBegin="0:00:00.0000000" clipEnd="0:00:01.0000000"/></navLabel>'
                     '<content src="s2.smil#page1"/></pageTarget>\n</pageList>\n</ncx>\n')
FIRST_EDITION_SMIL = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                      '<!DOCTYPE smil PUBLIC "-//NISO//DTD dtbsmil v1.1.0//EN" '
                      '"http://www.loc.gov/nls/z3986/v110/dtbsmil110.dtd">\n<smil>\n<body>\n<seq id="root">\n')
write("daisy3_first_edition_page_values",
      ["", opf().replace(' xmlns="http://openebook.org/namespaces/oeb-package/1.0/"', ""), FIRST_EDITION_NCX,
       FIRST_EDITION_SMIL + '<par id="p1"><audio src="a.wav" clipBegin="0:00:00.0000000" clipEnd="0:00:01.2345678"/></par>\n'
       '<par id="p2"><audio src="a.wav" clipBegin="0:00:01.2345678" clipEnd="0:00:02.5000000"/></par>\n'
       "</seq>\n</body>\n</smil>\n",
       FIRST_EDITION_SMIL + '<par id="pp"><text src="book.xml#page1" id="page1"/>'
       '<audio src="b.wav" clipBegin="0:00:00.000" clipEnd="0:00:01.000"/></par>\n</seq>\n</body>\n</smil>\n'])

# Shapes of production tools, round two: DTB SMIL pars straight in the body (a page-number par
# among them), note references whose audio sits in a link, a page target sharing a heading's
# playOrder, and NCC note reference spans numbered like pages beside page spans of mixed case
# and several classes.
BODY_SMIL = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<!DOCTYPE smil PUBLIC "-//NISO//DTD dtbsmil 2005-2//EN" '
             '"http://www.daisy.org/z3986/2005/dtbsmil-2005-2.dtd">\n'
             '<smil xmlns="http://www.w3.org/2001/SMIL20/">\n<head/>\n<body>\n')
write("daisy3_body_pars_noterefs_shared_order",
      ["", opf(),
       ncx(nav_point("n1", "chapter", "1", "Chapter 1", "s1.smil#p1")
           + nav_point("n2", "chapter", "4", "Chapter 2", "s2.smil#p5"),
           page_target("1", "1", "s1.smil#p1") + page_target("2", "2", "s1.smil#p2")
           + page_target("3", "3", "s1.smil#p3")),
       BODY_SMIL + '<par id="p1" class="pagenum"><text src="book.xml#pg1"/>'
       '<audio src="a.mp3" clipBegin="0:00:00" clipEnd="0:00:01"/></par>\n'
       '<par id="p2"><audio src="a.mp3" clipBegin="0:00:01" clipEnd="0:00:02"/></par>\n'
       '<par id="p3" customTest="noteref"><text src="book.xml#nr1"/><a href="book.xml#note1">'
       '<audio src="a.mp3" clipBegin="0:00:02" clipEnd="0:00:03"/></a></par>\n</body>\n</smil>\n',
       dtb_smil('<par id="p4" customTest="noteref"><a href="#n"><audio src="b.mp3" clipBegin="0s"/></a>'
                '<audio src="b.mp3" clipEnd="1s"/></par>\n' + dtb_par("p5", "b.mp3", "1s", "2s"))])
write("daisy202_noteref_spans",
      [ncc('<h1 class="title" id="h1"><a href="s1.smil#t1">Title</a></h1>\n'
           '<span class="noteref" id="nr1"><a href="s1.smil#t2">1</a></span>\n'
           '<span class="Page-Normal pagenum" id="p1"><a href="s1.smil#t3">1</a></span>\n'
           '<span class="PAGE-FRONT" id="p2"><a href="s2.smil#t1">xii</a></span>\n'
           '<span class="noteref" id="nr2"><a href="s2.smil#t2">2</a></span>\n'), "", "", S1_10, S2_10])
