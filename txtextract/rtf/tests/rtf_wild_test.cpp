// Documents as WordPad, Word and LibreOffice save them: font, colour and style tables,
// document information, generator marks, pictures as hexadecimal and binary data, fields,
// footnotes, headers, Unicode characters with their code-page fallbacks, and Cyrillic text as
// hexadecimal characters of code page 1251. Only the body text comes out, byte for byte.
#include "txtextract/rtf/tests/rtf_documents.h"

#include <gtest/gtest.h>

#include <string>

using namespace rtf_documents;

namespace {

// One complete document and the exact text it must give. The samples follow the parser through
// combinations that the single-construct tests leave out: skipped groups nested in skipped groups,
// known and unknown words after an asterisk, and body text that resumes after each of them. When
// adding a sample, keep its outer group balanced, because an unclosed one fails the conversion
// even if all its text came out right.
struct Document {
  // Only labels a failure; the parser never sees it, and no rule depends on which program wrote
  // the document.
  const char* writer;
  // A std::string, because kBinaryPicture has a zero byte in its picture data. That piece is built
  // with an explicit length of 12, which must equal the count in its bin12 word: with a smaller
  // count the parser would read the last data bytes as syntax, with a larger one it would swallow
  // the brace that closes the picture. Line breaks inside the raw literals are harmless, since the
  // parser drops bare ones, including the one after the final brace.
  std::string rtf;
  // Bytes of code page 1251, not UTF-8: the hexadecimal character cf must arrive as the single
  // byte 0xcf. Each par in the body gives one line feed, so kWordPad ends with two: one closes its
  // second line, the other belongs to the paragraph that held only the picture. Where two spaces
  // follow a control word, as after b0 in that sample, the first ends the word and the second is
  // text.
  std::string text;
};

// WordPad of Windows 10 on a Russian system, with a colour, bold text and a pasted picture.
const Document kWordPad = {
    "WordPad",
    R"({\rtf1\ansi\ansicpg1251\deff0\nouicompat\deflang1049{\fonttbl{\f0\fnil\fcharset204 Calibri;}{\f1\fnil\fcharset0 Calibri;}}
{\colortbl ;\red255\green0\blue0;}
{\*\generator Riched20 10.0.19041}\viewkind4\uc1 
\pard\sa200\sl276\slmult1\f0\fs22\lang1049\'cf\'f0\'e8\'e2\'e5\'f2, \'ec\'e8\'f0!\par
\cf1\b\'c2\'f2\'ee\'f0\'e0\'ff\cf0\b0  \'f1\'f2\'f0\'ee\'ea\'e0.\par
{\pict{\*\picprop}\wmetafile8\picw2646\pich2646\picwgoal1500\pichgoal1500 
0100090000035e0000000000350000000000040000000301080005000000
0b0200000000050000000c021000100003000000}\f1\lang1033\par
}
)",
    // "Privet, mir!" / "Vtoraya stroka."
    "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\n\xc2\xf2\xee\xf0\xe0\xff \xf1\xf2\xf0\xee\xea\xe0.\n\n"};

// Word 2003: style sheet, document information in Cyrillic, a header, a field with its result,
// a footnote, quotes, and the number sign as a Unicode word with its fallback.
const Document kWord2003 = {
    "Word 2003",
    R"({\rtf1\ansi\ansicpg1251\uc1\deff0\stshfdbch0\stshfloch0\stshfhich0\stshfbi0\deflang1049\deflangfe1049{\fonttbl{\f0\froman\fcharset204\fprq2{\*\panose 02020603050405020304}Times New Roman;}
{\f1\fswiss\fcharset204\fprq2{\*\panose 020b0604020202020204}Arial;}{\f36\froman\fcharset0\fprq2 Times New Roman;}}{\colortbl;\red0\green0\blue0;\red0\green0\blue255;}
{\stylesheet{\ql \li0\ri0\widctlpar\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 \fs24\lang1049\langfe1049\cgrid\langnp1049\langfenp1049 \snext0 Normal;}
{\s1\ql \li0\ri0\sb240\sa60\keepn\widctlpar\outlinelevel0\adjustright\rin0\lin0\itap0 \b\f1\fs32\lang1049\kerning32 \sbasedon0 \snext0 \styrsid123 heading 1;}
{\*\cs10 \additive \ssemihidden Default Paragraph Font;}{\*\cs15 \additive \ul\cf2 \sbasedon10 \styrsid456 Hyperlink;}}
{\*\rsidtbl \rsid123\rsid456}
{\info{\title \'c3\'eb\'e0\'e2\'e0}{\author \'c8\'e2\'e0\'ed}{\operator User}{\creatim\yr2006\mo3\dy14\hr10\min2}{\revtim\yr2006\mo3\dy14\hr10\min5}{\version2}{\edmins3}{\nofpages1}{\nofwords5}{\nofchars30}{\*\company Home}{\nofcharsws35}{\vern24611}}
\paperw11906\paperh16838\margl1701\margr850\margt1134\margb1134 \widowctrl\ftnbj\aenddoc\noxlattoyen\expshrtn\formshade\horzdoc\dgmargin\dghspace180\dgvspace180
\jexpand\viewkind1\viewscale100\pgbrdrhead\pgbrdrfoot\splytwnine\ftnlytwnine\htmautsp\rsidroot123 \fet0\sectd \linex0\headery708\footery708\colsx708\endnhere\sectlinegrid360\sectdefaultcl\sftnbj 
{\header \pard\plain \s17\ql \li0\ri0\widctlpar\tqc\tx4677\tqr\tx9355\adjustright\rin0\lin0\itap0 \fs24\lang1049 {\insrsid123 \'ca\'ee\'eb\'ee\'ed\'f2\'e8\'f2\'f3\'eb
\par }}
{\*\pnseclvl1\pnucrm\pnstart1\pnindent720\pnhang {\pntxta .}}
\pard\plain \s1\ql \li0\ri0\sb240\sa60\keepn\widctlpar\outlinelevel0\adjustright\rin0\lin0\itap0\pararsid123 \b\f1\fs32\lang1049\kerning32 {\insrsid123 \'c3\'eb\'e0\'e2\'e0 \'ef\'e5\'f0\'e2\'e0\'ff
\par }\pard\plain \ql \li0\ri0\widctlpar\adjustright\rin0\lin0\itap0\pararsid123 \fs24\lang1049 {\insrsid123 \'d2\'e5\'ea\'f1\'f2 }{\b\insrsid123 \'c6\'e8\'f0\'ed\'fb\'e9}{\insrsid123  \ldblquote \'ea\'f3\'f0\'f1\'e8\'e2\rdblquote  \u8470\'b9 5 }{\field{\*\fldinst {\insrsid456  HYPERLINK "http://example.ru/" }{\insrsid456 {\*\datafield 00d0c9ea79f9bace118c8200aa004ba90b02000000170000001300000068007400740070003a002f002f00}}}{\fldrslt {\cs15\ul\cf2\insrsid456 \'f1\'f1\'fb\'eb\'ea\'e0}}}{\insrsid123 .}{\cs16\super\insrsid123 \chftn {\footnote \pard\plain \s18\ql \li0\ri0\widctlpar\adjustright\rin0\lin0\itap0 \fs20\lang1049 {\cs16\super\insrsid123 \chftn }{\insrsid123  \'d1\'ed\'ee\'f1\'ea\'e0}}}{\insrsid123 
\par }}
)",
    // "Glava pervaya" / "Tekst Zhirnyi "kursiv" No 5 ssylka."
    "\xc3\xeb\xe0\xe2\xe0 \xef\xe5\xf0\xe2\xe0\xff\n\xd2\xe5\xea\xf1\xf2 \xc6\xe8\xf0\xed\xfb\xe9 \"\xea\xf3\xf0\xf1\xe8\xe2\" "
    "\xb9 5 \xf1\xf1\xfb\xeb\xea\xe0.\n"};

// Word 2016: theme, colour scheme, latent styles and data store as hexadecimal destinations, a
// PNG picture with its metafile twin, a bookmark, guillemets and a dash as hexadecimal
// characters.
const Document kWord2016 = {
    "Word 2016",
    R"({\rtf1\adeflang1025\ansi\ansicpg1251\uc1\adeff31507\deff0\stshfdbch31506\stshfloch31506\stshfhich31506\stshfbi31507\deflang1049\deflangfe1049\themelang1049\themelangfe0\themelangcs0{\fonttbl{\f0\fbidi \froman\fcharset204\fprq2{\*\panose 02020603050405020304}Times New Roman;}{\f34\fbidi \froman\fcharset204\fprq2{\*\panose 02040503050406030204}Cambria Math;}
{\flomajor\f31500\fbidi \froman\fcharset204\fprq2{\*\panose 02020603050405020304}Times New Roman;}{\f39\fbidi \froman\fcharset0\fprq2 Times New Roman;}}
{\colortbl;\red0\green0\blue0;\red0\green0\blue255;\red0\green255\blue255;}{\*\defchp \f31506\fs22\lang1049\langfe1033\langfenp1033 }{\*\defpap \ql \li0\ri0\sa200\sl276\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 }\noqfpromote {\stylesheet{\ql \li0\ri0\sa200\sl276\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \f31506\fs22\lang1049\langfe1033\cgrid\langnp1049\langfenp1033 \snext0 \sqformat \spriority0 Normal;}{\*\cs10 \additive \ssemihidden \sunhideused \spriority1 Default Paragraph Font;}}
{\*\rsidtbl \rsid7612285\rsid9137461}{\mmathPr\mmathFont34\mbrkBin0\mbrkBinSub0\msmallFrac0\mdispDef1\mlMargin0\mrMargin0\mdefJc1\mwrapIndent1440\mintLim0\mnaryLim1}{\info{\author User}{\operator User}{\creatim\yr2023\mo5\dy1\hr10\min2}{\revtim\yr2023\mo5\dy1\hr10\min4}{\version1}{\edmins2}{\nofpages1}{\nofwords4}{\nofchars27}{\nofcharsws30}{\vern57}}{\*\xmlnstbl {\xmlns1 http://schemas.microsoft.com/office/word/2003/wordml}}
\paperw11906\paperh16838\margl1701\margr850\margt1134\margb1134\gutter0\ltrsect 
\widowctrl\ftnbj\aenddoc\trackmoves0\trackformatting1\donotembedsysfont1\relyonvml0\donotembedlingdata0\grfdocevents0\validatexml1\showplaceholdtext0\ignoremixedcontent0\saveinvalidxml0\showxmlerrors1\noxlattoyen
\expshrtn\noultrlspc\dntblnsbdb\nospaceforul\formshade\horzdoc\dgmargin\dghspace180\dgvspace180\dghorigin1701\dgvorigin1134\dghshow1\dgvshow1\jexpand\viewkind1\viewscale100\pgbrdrhead\pgbrdrfoot\splytwnine\ftnlytwnine\htmautsp\nolnhtadjtbl\useltbaln\alntblind\lytcalctblwd\lyttblrtgr\lnbrkrule\nobrkwrptbl\snaptogridincell\allowfieldendsel\wrppunct
\asianbrkrule\rsidroot9137461\newtblstyruls\nogrowautofit\usenormstyforlist\noindnmbrts\felnbrelev\nocxsptable\indrlsweleven\noafcnsttbl\afelev\utinl\hwelev\spltpgpar\notcvasp\notbrkcnstfrctbl\notvatxbx\krnprsnet\cachedcolbal \nouicompat \fet0{\*\wgrffmtfilter 2450}\nofeaturethrottle1\ilfomacatclnup0{\*\ftnsep \ltrpar \pard\plain \ltrpar\ql \li0\ri0\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \f31506\fs22\lang1049\langfe1033\cgrid\langnp1049\langfenp1033 {\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid9137461 \chftnsep 
\par }}\ltrpar \sectd \ltrsect\linex0\headery708\footery708\colsx708\endnhere\sectlinegrid360\sectdefaultcl\sftnbj {\*\pnseclvl1\pnucrm\pnstart1\pnindent720\pnhang {\pntxta .}}
\pard\plain \ltrpar\ql \li0\ri0\sa200\sl276\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0\pararsid9137461 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \f31506\fs22\lang1049\langfe1033\cgrid\langnp1049\langfenp1033 {\*\bkmkstart _GoBack}{\*\bkmkend _GoBack}{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid9137461 \'ab\'d2\'e5\'ea\'f1\'f2\'bb \'97 \'e4\'ee\'ea\'f3\'ec\'e5\'ed\'f2\'e0}{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid9137461\charrsid7612285 .}{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid9137461 
\par }{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid9137461 {\*\shppict{\pict{\*\picprop\shplid1025{\sp{\sn shapeType}{\sv 75}}{\sp{\sn fFlipH}{\sv 0}}}\picscalex100\picscaley100\piccropl0\piccropr0\piccropt0\piccropb0\picw1764\pich1764\picwgoal1000\pichgoal1000\pngblip\bliptag1591937423{\*\blipuid 5ee2f24f8f5b2bfa0ea4d0a1e6bd8c16}89504e470d0a1a0a0000000d4948445200000010000000100806000000
1ff3ff610000000467414d410000b18f0bfc6105}}{\nonshppict{\pict\picscalex100\picscaley100\piccropl0\piccropr0\piccropt0\piccropb0\picw1764\pich1764\picwgoal1000\pichgoal1000\wmetafile8\bliptag1591937423\blipupi96{\*\blipuid 5ee2f24f8f5b2bfa0ea4d0a1e6bd8c16}
0100090000035e00000000003500000000000400000003010800050000000b0200000000050000000c021000100003000000}}}{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid9137461 \'ca\'ee\'ed\'e5\'f6.
\par }{\*\themedata 504b030414000600080000002100828abc13fa0000001c020000130000005b436f6e74656e745f54797065735d2e786d6cac91cb6ac3301045f785fe83d0b6d8}
{\*\colorschememapping 3c3f786d6c2076657273696f6e3d22312e302220656e636f64696e673d225554462d3822207374616e64616c6f6e653d22796573223f3e0d0a3c613a636c724d}
{\*\latentstyles\lsdstimax376\lsdlockeddef0\lsdsemihiddendef0\lsdunhideuseddef0\lsdqformatdef0\lsdprioritydef99{\lsdlockedexcept \lsdqformat1 \lsdpriority0 \lsdlocked0 Normal;\lsdqformat1 \lsdpriority9 \lsdlocked0 heading 1;}}
{\*\datastore 01050000
02000000180000004d73786d6c322e534158584d4c5265616465722e362e3000000000000000000000060000
}}
)",
    // "<<Tekst>> -- dokumenta." / "Konec."
    "\xab\xd2\xe5\xea\xf1\xf2\xbb \x97 \xe4\xee\xea\xf3\xec\xe5\xed\xf2\xe0.\n\xca\xee\xed\xe5\xf6.\n"};

// LibreOffice 7: every Cyrillic letter as a Unicode word with its code-page 1251 fallback; user
// properties, page styles and the footnote separator as starred destinations.
const Document kLibreOffice = {
    "LibreOffice",
    R"({\rtf1\ansi\deff4\adeflang1025
{\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}{\f1\froman\fprq2\fcharset2 Symbol;}{\f2\fswiss\fprq2\fcharset0 Arial;}{\f3\froman\fprq2\fcharset204 Liberation Serif{\*\falt Times New Roman};}{\f4\fnil\fprq2\fcharset0 Noto Sans CJK SC;}}
{\colortbl;\red0\green0\blue0;\red128\green128\blue128;}
{\stylesheet{\s0\snext0\rtlch\af7\afs24\alang1081 \ltrch\lang1049\langfe2052\hich\af3\loch\ql\widctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1049\kerning1\dbch\af5\langfe2052 Normal;}
{\s15\sbasedon0\snext16\rtlch\af7\afs28 \ltrch\hich\af4\loch\sb240\sa120\keepn\f4\fs28\dbch\af6 Heading;}
}{\*\generator LibreOffice/7.3.7.2$Linux_X86_64 LibreOffice_project/30$Build-2}{\info{\creatim\yr2023\mo5\dy1\hr10\min2}{\revtim\yr0\mo0\dy0\hr0\min0}{\printim\yr0\mo0\dy0\hr0\min0}}{\*\userprops{\propname AppVersion}\proptype30{\staticval 16.0000}}\deftab709
\hyphauto1\viewscale100
{\*\pgdsctbl
{\pgdsc0\pgdscuse451\pgwsxn11906\pghsxn16838\marglsxn1134\margrsxn1134\margtsxn1134\margbsxn1134\pgdscnxt0 Default Page Style;}}
\formshade\paperh16838\paperw11906\margl1134\margr1134\margt1134\margb1134\sectd\sbknone\pgndec\sftnnar\saftnnrlc\sectunlocked1\pgwsxn11906\pghsxn16838\marglsxn1134\margrsxn1134\margtsxn1134\margbsxn1134\ftnbj\ftnstart1\ftnrstcont\ftnnar\aenddoc\aftnrstcont\aftnstart1\aftnnrlc
{\*\ftnsep\chftnsep}\pgndec\pard\plain \s0\rtlch\af7\afs24\alang1081 \ltrch\lang1049\langfe2052\hich\af3\loch\ql\widctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1049\kerning1\dbch\af5\langfe2052\ql\widctlpar\hyphpar0\ltrpar{\rtlch \ltrch\loch
\u1057\'d1\u1087\'ef\u1080\'e8\u1089\'f1\u1086\'ee\u1082\'ea: \u1025\'a8\u1083\'eb\u1082\'ea\u1072\'e0}
\par \pard\plain \s0\rtlch\af7\afs24\alang1081 \ltrch\lang1049\langfe2052\hich\af3\loch\ql\widctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1049\kerning1\dbch\af5\langfe2052\ql\widctlpar\hyphpar0\ltrpar{\rtlch \ltrch\loch
\uc2 \u20013\'3f\'3f\uc1 \u8230\'85}
\par })",
    // "Spisok: Yolka" / a Chinese character's fallback and an ellipsis
    "\xd1\xef\xe8\xf1\xee\xea: \xa8\xeb\xea\xe0\n??\x85\n"};

// An older writer's picture as raw binary data whose bytes look like braces, backslashes and
// control words.
const Document kBinaryPicture = {
    "binary picture",
    std::string(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset204 Arial;}}\f0 \'c4\'ee{\pict\wmetafile8\picw100\pich100\bin12 )") +
        std::string("}{\\par\0\xff\r\n{\\'", 12) + R"(}\'ef\'ee\par})",
    // "Do" "po"
    "\xc4\xee\xef\xee\n"};

}  // namespace

// The samples depend on exact word matching. The two kWord samples set headery708 in their outer
// group; if that matched the header row by its beginning, the rest of the document would be
// skipped as a header. In the same way pard must not count as par, or extra blank lines would
// appear. Unicode words such as u1057 match no row and vanish, and the hexadecimal character after
// each supplies the letter, so a change that also wrote the Unicode value would double the text.
TEST(RtfWild, OnlyTheBodyTextOfRealDocumentsComesOut)
{
  // The samples share this root and convert to the same destination path one after another, so
  // each comparison also relies on the earlier, often longer, text being fully replaced.
  const cTempDeviceRoot root;
  // The list holds pointers so that the long strings are not copied; the documents are
  // namespace-scope constants and outlive the loop. Between them they reach a picture in several
  // ways. In kWord2016 the shppict group is skipped as an unknown word after an asterisk, while
  // nonshppict has no asterisk and stays open to text, so there only the inner pict keeps the
  // digits out. A new sample must be added to this list, or it is never converted.
  for (const Document* document : {&kWordPad, &kWord2003, &kWord2016, &kLibreOffice, &kBinaryPicture}) {
    // The checks below do not stop the test, so one run can report several samples, and this name
    // tells them apart.
    SCOPED_TRACE(document->writer);
    // The string is passed with its length, so the zero byte in kBinaryPicture does not cut it
    // short. Skipping is inherited: an opening brace saves the skip state but does not clear it,
    // and the closing brace restores it. That is why the full stop in the pntxta group inside
    // pnseclvl1 stays out of the text, although pntxta itself has no asterisk. The field shows the
    // opposite case: fldinst follows an asterisk and is skipped, fldrslt does not, so the link's
    // visible text remains.
    const Conversion conversion = convertRtf(root, document->rtf);
    // Success also proves that the groups balanced, which catches miscounted binary data. If the
    // 12 bytes in kBinaryPicture were read as syntax, their first brace would close the picture,
    // two later ones would open new groups, and the backslash would turn the real closing brace
    // into text. Two groups would then still be open at the end, and the result would be 0.
    EXPECT_EQ(conversion.result, 1);
    // The whole text is compared, so a leaked font name, a stray semicolon from a colour table or
    // one extra space fails the sample. In kLibreOffice the Chinese character comes out as two
    // question marks, because uc2 is read over like other unknown words and both fallback
    // characters after the Unicode word are written as they stand.
    EXPECT_EQ(conversion.text, document->text);
  }
}
