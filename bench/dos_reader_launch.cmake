# Runs install on a pseudo terminal with the DOS reader stand-ins, so it needs the test harness.
if(NOT TARGET qv_pty_harness OR NOT TARGET qv_dos_test_programs)
  return()
endif()
find_package(X11 REQUIRED)
add_executable(dos_reader_launch_bench ${CMAKE_CURRENT_LIST_DIR}/dos_reader_launch_bench.cpp)
target_link_libraries(dos_reader_launch_bench PRIVATE qv_pty_harness X11::X11 benchmark::benchmark)
target_compile_definitions(dos_reader_launch_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>"
                                                           QV_DOS_PROGRAMS="${QV_DOS_TEST_PROGRAMS}")
add_dependencies(dos_reader_launch_bench install_program qv_dos_test_programs)

add_executable(break_under_stream_bench ${CMAKE_CURRENT_LIST_DIR}/break_under_stream_bench.cpp)
target_link_libraries(break_under_stream_bench PRIVATE qv_pty_harness benchmark::benchmark)
target_compile_definitions(break_under_stream_bench PRIVATE INSTALL_PROGRAM="$<TARGET_FILE:install_program>")
add_dependencies(break_under_stream_bench install_program)
