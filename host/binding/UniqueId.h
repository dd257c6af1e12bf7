#pragma once

// Class ids that carry a 32-bit plug-in id: the id as a little-endian word in the first four
// bytes, followed by a fixed tail of twelve bytes.

#include <cstdint>
#include <string>

// Sets the id to 0; true with the id when the class id ends in the tail.
bool GuidToUniqueId(const char* classId, std::uint32_t* uniqueId);
// Writes the id and the tail; false without a class id buffer.
bool UniqueIdToGuid(std::uint32_t uniqueId, char* classId);
// The id in decimal, or with asCharacters its four bytes from the most significant, a zero byte
// as a blank; false (text unchanged) when the class id carries no id.
bool UniqueIdToText(const char* classId, std::string& text, bool asCharacters);
