#include "source/Core/Net/OsVersionText.h"

#include <sys/utsname.h>

std::string getOsVersionText()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return osVersionTextOfRelease(names.release);
}

std::string osVersionTextOfRelease(std::string_view release)
{
    // Numbers separated by single dots; whatever follows the last number is not part of it.
    size_t end = 0;
    size_t kept = 0;
    while (end < release.size()) {
        const size_t start = end;
        while (end < release.size() && release[end] >= '0' && release[end] <= '9')
            ++end;
        if (end == start)
            break;
        kept = end;
        if (end >= release.size() || release[end] != '.')
            break;
        ++end;
    }
    return std::string(release.substr(0, kept));
}
