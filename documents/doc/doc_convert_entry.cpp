#include "documents/front/doc_converters.h"

// PLACEHOLDER until its owner fills it in.
int convert_doc_document(const sConvertJob&) { return 6; }