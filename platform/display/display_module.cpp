#include "platform/display/display_module.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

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

// Opens a module of ours. Each is opened once: a failed attempt is not retried, and a loaded module is
// never closed, as SDL and the libraries under it cannot be unloaded cleanly. Its symbols are global, so a library
// preloaded in front of SDL's (a test's) finds SDL's own behind it. `inherited` names the variable
// through which a parent passes its copy on, or is nullptr.
void* open_module(const char* file, const char* inherited, std::string& failure)
{
    const std::string beside = program_folder() + file;
    void* opened = dlopen(beside.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (opened == nullptr) {
        failure = dlerror();
        opened = dlopen((program_folder() + package_folder + file).c_str(), RTLD_NOW | RTLD_GLOBAL);
    }
    if (opened == nullptr && inherited != nullptr) {
        // A program without it beside itself (a reader in the magazine's folder) takes the one
        // its parent had.
        const char* path = std::getenv(inherited);
        if (path != nullptr && *path != '\0' && beside != path) {
            opened = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
            if (opened == nullptr)
                failure = dlerror();
        }
    }
    char origin[PATH_MAX];
    if (opened != nullptr && inherited != nullptr && dlinfo(opened, RTLD_DI_ORIGIN, origin) == 0)
        setenv(inherited, (std::string(origin) + "/" + file).c_str(), 1);
    return opened;
}

void* entry_of(void* module, const std::string& failure, const char* file, const char* name, std::string& why)
{
    if (module == nullptr) {
        why = failure;
        return nullptr;
    }
    void* found = dlsym(module, name);
    if (found == nullptr)
        why = std::string(file) + " has no " + name;
    return found;
}

} // namespace

void* entry(const char* name, std::string& why)
{
    static std::string failure;
    static void* const module = open_module(file_name, inherited_variable, failure);
    return entry_of(module, failure, file_name, name, why);
}

void* entry_in(const char* module_file, const char* name, std::string& why)
{
    struct opened {
        void* module;
        std::string failure;
    };
    static std::map<std::string, opened, std::less<>> modules;
    auto found = modules.find(module_file);
    if (found == modules.end()) {
        std::string failure;
        void* module = open_module(module_file, nullptr, failure);
        found = modules.emplace(module_file, opened{module, failure}).first;
    }
    return entry_of(found->second.module, found->second.failure, module_file, name, why);
}

} // namespace display_module
