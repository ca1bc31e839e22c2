#pragma once

#include <string>

// The drive and directory current before a launch; empty when nothing was launched.
extern std::string saved_dir;

// The start-up menu: title screen, menu, advice screens, launch. Ends the program.
[[noreturn]] void run_menu();

// Two closing lines for 1.5 s, back to saved_dir, exit code 0.
[[noreturn]] void show_exit_screen();
