/*
 * Writes and reads container files whose header names their file type. Writing merges one header
 * into both the document and the container, then commits through a replacing file. Reading checks
 * the header's type before it decodes the body, and turns exceptions into a result value.
 */
#include "source/Core/State/TypedFileWriter.h"

#include "source/Core/Files/Files.h"
#include "platform/ReplacingFile.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/VellJson.h"

bool writeTypedContainerFile(nlohmann::json& document, const std::string& path, const std::string& fileType,
                             bool isEffect, const nlohmann::json& extraHeader)
{
    if (!document.is_object() || path.empty()) {
        return false;
    }
    nlohmann::json header = nlohmann::json::object();
    writeFileHeader(header, isEffect);
    header["fileType"] = fileType;
    // Extra keys come last and win over header keys of the same name.
    if (extraHeader.is_object())
        header.update(extraHeader);
    // The caller's document keeps these keys even when the write fails later.
    document.update(header);
    const std::vector<uint8_t> bytes = VellJson::compress(document, header);
    if (bytes.empty()) {
        return false;
    }
    platform::ReplacingFile file(path);
    if (!file.isOpen() || !file.write(bytes.data(), bytes.size())) {
        file.fail();
        return false;
    }
    return file.commit();
}

bool readTypedContainerFile(const std::string& path, const std::string& fileType, nlohmann::json& body)
{
    try {
        // Both a refused type and a missing header become false here.
        return readTypedContainer(readFileBytes(path), fileType, body) == TypedContainerRead::kRead;
    } catch (...) {
        return false;
    }
}

TypedContainerRead readTypedContainer(const std::vector<uint8_t>& bytes, const std::string& fileType,
                                      nlohmann::json& body)
{
    try {
        nlohmann::json header;
        // An exception while reading the header gives kRefused, not kNoHeader.
        if (bytes.empty() || !VellJson::readHeader(header, bytes.data(), bytes.size()) || !header.is_object())
            return TypedContainerRead::kNoHeader;
        const auto type = header.find("fileType");
        if (type == header.end() || !type->is_string() || type->get_ref<const std::string&>() != fileType)
            return TypedContainerRead::kRefused;
        nlohmann::json decoded;
        if (!VellJson::decompress(decoded, bytes.data(), bytes.size()))
            return TypedContainerRead::kRefused;
        // The caller's body is replaced only after a full decode.
        body = std::move(decoded);
        return TypedContainerRead::kRead;
    } catch (...) {
        return TypedContainerRead::kRefused;
    }
}
