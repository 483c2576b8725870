// PLACEHOLDER until its owner fills it in.
#include "books/bookfiles/lgk_info.h"

bool get_lgk_info(const std::string&, sLgkInfo&) { return false; }
