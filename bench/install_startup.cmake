# Starts the program on a pseudo terminal, so it needs the test harness.
if(NOT TARGET qv_pty_harness)
  return()
endif()
add_executable(install_startup_bench ${CMAKE_CURRENT_LIST_DIR}/install_startup_bench.cpp)
target_link_libraries(install_startup_bench PRIVATE qv_pty_harness benchmark::benchmark)
target_compile_definitions(install_startup_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>")
add_dependencies(install_startup_bench install_program)

add_executable(advice_latency_bench ${CMAKE_CURRENT_LIST_DIR}/advice_latency_bench.cpp)
target_link_libraries(advice_latency_bench PRIVATE qv_pty_harness benchmark::benchmark)
target_compile_definitions(advice_latency_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>")
add_dependencies(advice_latency_bench install_program)

# The window console's first frame, on Xvfb with the window tests' helpers.
if(TARGET qv_window_reference)
  find_package(X11 REQUIRED)
  add_executable(window_console_bench ${CMAKE_CURRENT_LIST_DIR}/window_console_bench.cpp
                 ${PROJECT_SOURCE_DIR}/tests/bbsadvert/xvfb_display.cpp ${PROJECT_SOURCE_DIR}/tests/bbsadvert/child_process.cpp)
  target_link_libraries(window_console_bench PRIVATE qv_window_reference X11::X11 benchmark::benchmark)
  target_compile_definitions(window_console_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>")
  add_dependencies(window_console_bench install_program)
endif()
