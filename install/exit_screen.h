#pragma once

// Two closing lines for 1.5 s, back to saved_dir, exit code 0.
[[noreturn]] void show_exit_screen();
