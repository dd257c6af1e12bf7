#include "platform/AsideName.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::string freeAsideName(const std::string& path, std::initializer_list<const char*> sideSuffixes)
{
    for (int number = 1;; ++number) {
        const std::string name = number == 1 ? path + ".bad" : path + "." + std::to_string(number) + ".bad";
        struct stat info
        {};
        bool taken = ::lstat(name.c_str(), &info) == 0;
        for (const char* suffix : sideSuffixes)
            taken = taken || ::lstat((name + suffix).c_str(), &info) == 0;
        if (!taken)
            return name;
    }
}

std::string setAside(const std::string& path)
{
    // Another program may take the free name between the look and the move: the move never
    // replaces a file, and the next name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = freeAsideName(path);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // A file system without the flag.
        if (errno == EINVAL && std::rename(path.c_str(), aside.c_str()) == 0)
            return aside;
        return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace platform
