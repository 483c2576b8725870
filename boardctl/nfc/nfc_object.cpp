// PLACEHOLDER until its owner fills it in.
#include "boardctl/boardctl/board_objects.h"

void nfc_object_create() {}
void nfc_object_destroy() {}
