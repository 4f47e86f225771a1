// Included first and alone, from C++.
#include "VelkDecompose.h"

int velk_header_cxx_record_size();
int velk_header_cxx_record_size() { return static_cast<int>(sizeof(CardRecord)); }
