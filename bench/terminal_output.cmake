# install and an ncurses program painting the same start-up screen, side by side on a pseudo terminal.
if(NOT TARGET qv_pty_harness)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
add_executable(ncurses_menu ${CMAKE_CURRENT_LIST_DIR}/ncurses_menu.cpp)
target_link_libraries(ncurses_menu PRIVATE qv_model_screens PkgConfig::NCURSESW)

add_executable(terminal_output_bench ${CMAKE_CURRENT_LIST_DIR}/terminal_output_bench.cpp)
target_link_libraries(terminal_output_bench PRIVATE qv_model_screens qv_pty_harness benchmark::benchmark)
target_compile_definitions(terminal_output_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>"
                                                         NCURSES_MENU="$<TARGET_FILE:ncurses_menu>")
add_dependencies(terminal_output_bench install_program ncurses_menu)

add_executable(advice_latency_bench ${CMAKE_CURRENT_LIST_DIR}/advice_latency_bench.cpp)
target_link_libraries(advice_latency_bench PRIVATE qv_pty_harness benchmark::benchmark)
target_compile_definitions(advice_latency_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>")
add_dependencies(advice_latency_bench install_program)

# The window console's first frame, on Xvfb with the window tests' helpers.
if(TARGET qv_window_reference)
  find_package(X11 REQUIRED)
  add_executable(window_console_bench ${CMAKE_CURRENT_LIST_DIR}/window_console_bench.cpp
                )
  target_link_libraries(window_console_bench PRIVATE qv_window_reference qv_xvfb benchmark::benchmark)
  target_compile_definitions(window_console_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>")
  add_dependencies(window_console_bench install_program)
endif()
