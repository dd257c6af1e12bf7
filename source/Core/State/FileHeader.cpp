/*
 * Stamps a stored document with its product and version fields, and classifies those fields when a
 * document is read back. checkDocumentVersion() tests the format version before the build version,
 * so a document with too high a "version" is Newer whatever its "productVersion" says. The product
 * name plays no part there; isOwnProduct() tests it separately.
 */
#include "source/Core/State/FileHeader.h"

#include "source/Core/Files/TextFunctions.h"
#include "source/Core/ProductInfo.h"

void writeFileHeader(nlohmann::json& header, bool isEffect)
{
    // Writing by key into an array or a plain value would throw, so anything but an object is
    // replaced first.
    if (!header.is_object())
        header = nlohmann::json::object();
    header["product"] = isEffect ? fileheader::kEffectProduct : fileheader::kInstrumentProduct;
    header["productVersion"] = product::kVersion;
    header["url"] = makeVendorUrlValue();
    header["vendor"] = product::kVendor;
    header["version"] = fileheader::kFormatVersion;
}

nlohmann::json makeVendorUrlValue()
{
    return product::kVendorUrl;
}

DocumentVersion checkDocumentVersion(const nlohmann::json& document)
{
    if (!document.is_object())
        return DocumentVersion::Missing;
    const auto version = document.find("version");
    // The -1.0 folds an absent or non-numeric version into the negative case below.
    const double v = version != document.end() && version->is_number() ? version->get<double>() : -1.0;
    if (v < 0.0)
        return DocumentVersion::Missing;
    if (v > fileheader::kFormatVersion + fileheader::kVersionTolerance)
        return DocumentVersion::Newer;
    const auto productVersion = document.find("productVersion");
    if (productVersion == document.end())
        return DocumentVersion::Accepted;
    if (!productVersion->is_string() || compareWithBuildVersion(productVersion->get<std::string>()) > 0)
        return DocumentVersion::Newer;
    return DocumentVersion::Accepted;
}

bool isOwnProduct(const nlohmann::json& document)
{
    const auto product = document.is_object() ? document.find("product") : document.end();
    if (product == document.end() || !product->is_string())
        return false;
    const std::string& name = product->get_ref<const std::string&>();
    return name == fileheader::kInstrumentProduct || name == fileheader::kEffectProduct;
}
