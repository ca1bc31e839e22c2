#pragma once

// The start-up menu: title screen, menu, advice screens, launch. Ends the program.
[[noreturn]] void run_menu();
