// PLACEHOLDER until its owner fills it in.
#include "boardctl/boardctl/board_objects.h"

void wifi_object_create() {}
void wifi_object_destroy() {}
