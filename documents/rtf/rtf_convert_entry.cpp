#include "documents/front/doc_converters.h"

// PLACEHOLDER until its owner fills it in.
int convert_rtf_document(const sConvertJob&) { return 6; }