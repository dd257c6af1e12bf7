// What the plug-in says about itself and its maker.
#pragma once

#include "source/Core/ProductVersion.h"

namespace product {

inline constexpr const char* kVendor = "Vell Records";
inline constexpr const char* kVendorUrl = "https://vellrecords.example";
inline constexpr const char* kVendorEmail = "support@vellrecords.example";

}  // namespace product
