// The DAISY 3 NCX classes of navigation points that the reader tells apart.
#pragma once

#include <string_view>

// The class's index 1..22, compared exactly; 0 for any other class.
int daisy_ncx_class_index(std::string_view className);
