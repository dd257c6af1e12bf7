#include "platform/ProcessInfo.h"

#include <unistd.h>

#include <vector>

namespace platform {

std::optional<std::string> executablePath(std::size_t maxLength)
{
    if (maxLength < 2)
        return std::nullopt;
    std::vector<char> buffer(maxLength);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A result that fills the whole buffer may have been cut: treat it as not fitting.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace platform
