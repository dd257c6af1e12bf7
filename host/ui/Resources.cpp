/*
 * Keeps strings, toolbars and bitmap folders in one process-wide set of tables behind a single
 * mutex. Strings and toolbars are stored by id, and registering an id again replaces its entry.
 * Bitmaps are not cached: each load searches the folders and reads the PNG anew.
 */
#include "host/ui/Resources.h"

#include <cairo.h>

#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

struct Tables
{
    std::mutex mutex;
    std::map<UINT, std::string> strings;
    std::map<UINT, ToolbarResource> toolbars;
    std::vector<std::string> folders;
};

Tables& tables()
{
    static Tables instance;
    return instance;
}

}  // namespace

void registerString(UINT id, std::string text)
{
    std::lock_guard lock(tables().mutex);
    tables().strings[id] = std::move(text);
}

bool loadString(UINT id, std::string& text)
{
    std::lock_guard lock(tables().mutex);
    auto found = tables().strings.find(id);
    text = found == tables().strings.end() ? std::string() : found->second;
    return found != tables().strings.end();
}

std::string loadString(UINT id)
{
    std::string text;
    loadString(id, text);
    return text;
}

void registerToolbar(UINT id, ToolbarResource toolbar)
{
    std::lock_guard lock(tables().mutex);
    tables().toolbars[id] = std::move(toolbar);
}

const ToolbarResource* findToolbar(UINT id)
{
    std::lock_guard lock(tables().mutex);
    auto found = tables().toolbars.find(id);
    // The pointer outlives the lock because map entries do not move and none is erased here;
    // registering the same id again changes the toolbar it points to.
    return found == tables().toolbars.end() ? nullptr : &found->second;
}

void addResourceFolder(const std::string& folder)
{
    std::lock_guard lock(tables().mutex);
    tables().folders.push_back(folder);
}

cairo_surface_t* loadResourceBitmap(const std::string& name)
{
    std::vector<std::string> folders;
    {
        std::lock_guard lock(tables().mutex);
        // Copied so that the mutex is not held during file access.
        folders = tables().folders;
    }
    // Names are file names: "VWHEEL" is VWHEEL.png, the number 146 is 146.png.
    std::string file = (!name.empty() && name.front() == '#') ? name.substr(1) : name;
    // A name with a slash or ".." is refused, which keeps the lookup directly inside the added
    // folders.
    if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos)
        return nullptr;
    // Folders are tried in the order added, and the first readable PNG wins.
    for (const std::string& folder : folders) {
        std::string path = folder + "/" + file + ".png";
        struct stat info
        {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
            return surface;
        // Cairo returns an error surface rather than null, so a failed one must be released too
        // before the next folder is tried.
        cairo_surface_destroy(surface);
    }
    return nullptr;
}
