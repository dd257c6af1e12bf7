// Writes a document as a container file of a given "fileType": the product header (with the type)
// is merged into the document, so a reader finds the product keys and the type both in the header
// and in the document.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Fills `document` with the header keys (replacing members of those names) and writes the
// container beside the path, renaming it over the path once it is whole. `extraHeader` (an
// object) adds keys of the file kind to the header. False, with nothing written, for a document
// that is not an object or a file that cannot be written; an existing file then keeps its old
// contents.
bool writeTypedContainerFile(nlohmann::json& document, const std::string& path, const std::string& fileType,
                             bool isEffect, const nlohmann::json& extraHeader = nlohmann::json::object());

// Reads a container file whose header is an object with exactly this "fileType": true with its
// decoded body (any JSON value). False for a missing or unreadable file, a file without a
// container header, another "fileType" and a body that does not decode.
bool readTypedContainerFile(const std::string& path, const std::string& fileType, nlohmann::json& body);

// How a file's bytes read as a container of a "fileType".
enum class TypedContainerRead
{
    kRead,      // the header names the type and the body decoded into `body`
    kRefused,   // a container of another type, or one whose body does not decode
    kNoHeader,  // no container header: another format (first-generation files among them)
};
TypedContainerRead readTypedContainer(const std::vector<uint8_t>& bytes, const std::string& fileType,
                                      nlohmann::json& body);
