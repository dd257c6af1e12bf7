// Facts about the running process that the platform reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Full path of the process's executable, or nothing when it cannot be read or is longer than
// maxLength - 1 bytes.
std::optional<std::string> executablePath(std::size_t maxLength = 1024);

}  // namespace platform
