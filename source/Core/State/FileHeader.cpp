#include "source/Core/State/FileHeader.h"

#include "source/Core/ProductInfo.h"

void writeFileHeader(nlohmann::json& header, bool isEffect)
{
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
