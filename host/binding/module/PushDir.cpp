/*
 * Saves the working folder for a scope; if getcwd fails, nothing is restored.
 */
#include "host/binding/module/PushDir.h"

#include <climits>
#include <unistd.h>

CPushDir::CPushDir()
{
    char path[PATH_MAX];
    if (::getcwd(path, sizeof(path)))
        saved_ = path;
}

CPushDir::~CPushDir()
{
    if (!saved_.empty())
        (void)::chdir(saved_.c_str());
}
