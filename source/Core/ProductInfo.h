// What the plug-in says about itself and its maker.
#pragma once

namespace product {

inline constexpr const char* kVersion = "2.0.19";
inline constexpr const char* kVendor = "Vell Records";
inline constexpr const char* kVendorUrl = "https://vellrecords.example";
inline constexpr const char* kVendorEmail = "support@vellrecords.example";

}  // namespace product
