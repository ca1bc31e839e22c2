#pragma once
// The window side of the programs lives in a shared module of ours, qv_display.so, beside the
// program: a terminal user never loads SDL, X11 or anything under them. The module is opened the
// first time a window is wanted and stays loaded until the program ends.

#include <string>

namespace display_module {

// The file name of the module, looked for in the folder of the running program (in the package, in
// its display/ subfolder); a program that loaded it names it to its children in QV_DISPLAY_MODULE,
// for those without one beside them.
inline constexpr const char* file_name = "qv_display.so";

// One of the module's entry points, or nullptr with the reason in `why` (the module or a library
// under it missing, or the entry point not in it).
void* entry(const char* name, std::string& why);
// The same for another module of ours, looked for in the same two places (a parent's is not taken).
void* entry_in(const char* module_file, const char* name, std::string& why);

} // namespace display_module
