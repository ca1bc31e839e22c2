#include "platform/display/display_module.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace display_module {

namespace {

constexpr const char* inherited_variable = "QV_DISPLAY_MODULE";
// Where the package keeps it below the programs' folder: a shared object directly in a folder of
// /usr/lib is taken by Debian's packaging for a public library that needs ldconfig.
constexpr const char* package_folder = "display/";

// The folder of the program's own file, whatever it was started as.
std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return {};
    std::string folder(path, static_cast<size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

} // namespace

void* entry(const char* name, std::string& why)
{
    // Opened once: a failed attempt is not retried, and a loaded module is never closed, as SDL and
    // the libraries under it cannot be unloaded cleanly. Its symbols are global, so a library
    // preloaded in front of SDL's (a test's) finds SDL's own behind it.
    static std::string load_failure;
    static void* const module = [] {
        const std::string beside = program_folder() + file_name;
        void* opened = dlopen(beside.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (opened == nullptr) {
            load_failure = dlerror();
            opened = dlopen((program_folder() + package_folder + file_name).c_str(), RTLD_NOW | RTLD_GLOBAL);
        }
        if (opened == nullptr) {
            // A program without it beside itself (a reader in the magazine's folder) takes the one
            // its parent had.
            const char* inherited = std::getenv(inherited_variable);
            if (inherited != nullptr && *inherited != '\0' && beside != inherited) {
                opened = dlopen(inherited, RTLD_NOW | RTLD_GLOBAL);
                if (opened == nullptr)
                    load_failure = dlerror();
            }
        }
        char path[PATH_MAX];
        if (opened != nullptr && dlinfo(opened, RTLD_DI_ORIGIN, path) == 0)
            setenv(inherited_variable, (std::string(path) + "/" + file_name).c_str(), 1);
        return opened;
    }();
    if (module == nullptr) {
        why = load_failure;
        return nullptr;
    }
    void* found = dlsym(module, name);
    if (found == nullptr)
        why = std::string(file_name) + " has no " + name;
    return found;
}

} // namespace display_module
