#include "source/Core/State/TypedFileWriter.h"

#include "source/Core/Files/ReplacingFile.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/VellJson.h"

bool writeTypedContainerFile(nlohmann::json& document, const std::string& path, const std::string& fileType,
                             bool isEffect)
{
    if (!document.is_object() || path.empty()) {
        return false;
    }
    nlohmann::json header = nlohmann::json::object();
    writeFileHeader(header, isEffect);
    header["fileType"] = fileType;
    document.update(header);
    const std::vector<uint8_t> bytes = VellJson::compress(document, header);
    if (bytes.empty()) {
        return false;
    }
    ReplacingFile file(path);
    if (!file.isOpen() || !file.write(bytes.data(), bytes.size())) {
        file.fail();
        return false;
    }
    return file.commit();
}
