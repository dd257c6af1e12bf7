// The header every stored document of the plug-in begins with: which product and version wrote
// it and who makes it.
#pragma once

#include <nlohmann/json.hpp>

// Makes `header` an object holding "product" ("Norva2", or "Norva2FX" for the effect variant),
// "productVersion" (the build's version text), "url", "vendor" and "version" (the format
// version 7.0, a floating-point number); members of those names are replaced, others kept.
void writeFileHeader(nlohmann::json& header, bool isEffect);

// The maker's web address as a JSON string, for writers that assemble a header themselves.
nlohmann::json makeVendorUrlValue();

namespace fileheader {

inline constexpr const char* kInstrumentProduct = "Norva2";
inline constexpr const char* kEffectProduct = "Norva2FX";
// The current format version; stored versions are compared with a tolerance of 0.00001.
inline constexpr double kFormatVersion = 7.0;
inline constexpr double kVersionTolerance = 0.00001;

}  // namespace fileheader

// How a document's "version" and "productVersion" stand against this build: accepted when
// "version" is a number from 0 to 7.00001 and "productVersion" is absent or a "major.minor.patch"
// text not newer than the build's. A "productVersion" that is not a text counts as newer.
enum class DocumentVersion
{
    Accepted,
    Missing,  // no "version", or a negative or non-numeric one
    Newer,
};
DocumentVersion checkDocumentVersion(const nlohmann::json& document);

// Whether the document's "product" names either variant of the plug-in.
bool isOwnProduct(const nlohmann::json& document);
