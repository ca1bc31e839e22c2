# The demo magazine: the three programs with the prepared sound advert in one directory,
# and stand-in readers in qv_data, laid out as on the issue's disk.

add_executable(demo_reader readers/reader.cpp)
target_link_libraries(demo_reader PRIVATE qv_console_start qv_dos)
set_target_properties(demo_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/demo-tools)

set(QV_DEMO_MAGAZINE ${CMAKE_BINARY_DIR}/demo-magazine)
add_custom_target(demo_magazine
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QV_DEMO_MAGAZINE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DEMO_MAGAZINE}/qv_data
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:install_program> $<TARGET_FILE:advlaunch>
          $<TARGET_FILE:bbsadvert> ${QV_DEMO_MAGAZINE}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${qv_demo_advert_dir} ${QV_DEMO_MAGAZINE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_reader> ${QV_DEMO_MAGAZINE}/qv_data/emu.com
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_reader> ${QV_DEMO_MAGAZINE}/qv_data/c.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_reader> ${QV_DEMO_MAGAZINE}/qv_data/e.exe
  DEPENDS install_program advlaunch bbsadvert demo_reader demo_advert
  COMMENT "Laying out the demo magazine in ${QV_DEMO_MAGAZINE}"
  VERBATIM)
