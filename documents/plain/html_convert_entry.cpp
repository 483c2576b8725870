#include "documents/front/doc_converters.h"

// PLACEHOLDER until its owner fills it in.
int convert_html_document(const sConvertJob&) { return 6; }