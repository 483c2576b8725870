// txtextract: converts the navigation of a DAISY book into the binary navigation file of the
// DAISY reader, reporting progress and asking for cancel through four callbacks that the
// host registers once; and converts Word, RTF, HTML and zip-packed documents (DOCX, ODT, EPUB)
// into Windows-1251 text, reporting progress to a callback passed with each call. Plain C
// exports; a non-zero result is success.
#pragma once

#define TXTEXTRACT_EXPORT __attribute__((visibility("default")))

extern "C" {

// The host's long-operation callbacks. Start begins an operation and returns its handle (its
// argument is always null); progress gives position out of maximum (maximum 0: position is
// the percentage); stop ends the operation; the break check answers non-zero when the user
// asked to cancel an operation of `kind`, leaving the key pending.
typedef void* (*TxtLongOperationStartFn)(void* unused);
typedef int (*TxtLongOperationCbFn)(void* handle, unsigned position, unsigned maximum);
typedef void (*TxtLongOperationStopFn)(void* handle);
typedef int (*TxtCheckKeyboardBreakFn)(int kind);

// Stores the four callbacks (any may be null) for every later conversion; returns `start`.
TXTEXTRACT_EXPORT void* TxtExtractRegisterExeExports(TxtLongOperationStartFn start, TxtLongOperationCbFn progress,
                                                     TxtLongOperationStopFn stop,
                                                     TxtCheckKeyboardBreakFn breakCheck);

// Converts the book whose "ncc.html" (DAISY 2.02) or package ".opf" (DAISY 3) is `source`
// into the navigation file `destination` (both Windows-1251 device paths); the name's tail is
// compared without regard to case, and a source named otherwise returns 0 before any callback.
// Non-zero when the file was written; on failure a speakable Windows-1251 text, cut to
// `errorSize` - 1 bytes, is left in `errorText` (which may be null; a size of 0 writes nothing),
// which is otherwise left as it was. The host's stop follows its start exactly once. After a
// failure errno is ENOSPC when the navigation file did not fit on its card, else 0.
TXTEXTRACT_EXPORT int ConvertDaisy2BIN(const char* source, const char* destination, char* errorText, int errorSize);

// The text converters' progress: the percentage and a cancel byte, 0 before every call, that
// the callback sets non-zero to cancel. The RTF converter passes two more values that mean
// nothing.
typedef void (*TxtProgressFn)(int percent, unsigned char* cancel);
typedef void (*TxtRtfProgressFn)(int percent, unsigned char* cancel, int unused1, int unused2);

// Each converts the Windows-1251 device path `source` into the text file `destination`
// (Windows-1251 text); 1 when the whole text was written, 0 otherwise. `progress` may be null.
// A Word 97-2003 binary document.
TXTEXTRACT_EXPORT int ConvertDoc2Txt(const char* source, const char* destination, TxtProgressFn progress);
// A Rich Text Format file; `unused` is not read.
TXTEXTRACT_EXPORT int ConvertRtf2Txt(const char* source, const char* destination, TxtRtfProgressFn progress,
                                     void* unused);
// An HTML or XHTML file, or the XML body of an office document; with `append` non-zero the
// text is added to the end of an existing destination.
TXTEXTRACT_EXPORT int ConvertXHTML2Txt(const char* source, const char* destination, int append,
                                       TxtProgressFn progress);
// A DOCX, ODT or EPUB container; the three working files may be overwritten.
TXTEXTRACT_EXPORT int ConvertZip2Txt(const char* source, const char* destination, TxtProgressFn progress,
                                     const char* work1, const char* work2, const char* work3);
}
