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
          $<TARGET_FILE:bbsadvert> $<TARGET_FILE:qv_display> ${QV_DEMO_MAGAZINE}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${qv_demo_advert_dir} ${QV_DEMO_MAGAZINE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_reader> ${QV_DEMO_MAGAZINE}/qv_data/emu.com
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_reader> ${QV_DEMO_MAGAZINE}/qv_data/c.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:demo_reader> ${QV_DEMO_MAGAZINE}/qv_data/e.exe
  DEPENDS install_program advlaunch bbsadvert qv_display demo_reader demo_advert
  COMMENT "Laying out the demo magazine in ${QV_DEMO_MAGAZINE}"
  VERBATIM)

# The same magazine with DOS stand-in readers, which install runs through DOSBox: F1 shows the
# resident emu.com and then c.exe in one emulated Hercules machine, F2 c.exe on CGA, F3 e.exe on EGA.
find_program(QV_NASM nasm)
if(QV_NASM)
  set(qv_dos_readers ${CMAKE_BINARY_DIR}/demo-tools/dos-readers)
  set(qv_dos_reader_source ${CMAKE_CURRENT_SOURCE_DIR}/readers/dos_reader.asm)
  add_custom_command(
    OUTPUT ${qv_dos_readers}/emu.com ${qv_dos_readers}/reader.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_dos_readers}
    COMMAND ${QV_NASM} -f bin -o ${qv_dos_readers}/emu.com ${qv_dos_reader_source}
    COMMAND ${QV_NASM} -f bin -DEXE -o ${qv_dos_readers}/reader.exe ${qv_dos_reader_source}
    DEPENDS ${qv_dos_reader_source}
    VERBATIM)
  set(QV_DEMO_DOS_MAGAZINE ${CMAKE_BINARY_DIR}/demo-magazine-dos)
  add_custom_target(demo_magazine_dos
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${QV_DEMO_DOS_MAGAZINE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_DEMO_DOS_MAGAZINE}/qv_data
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:install_program> $<TARGET_FILE:advlaunch>
            $<TARGET_FILE:bbsadvert> $<TARGET_FILE:qv_display> ${QV_DEMO_DOS_MAGAZINE}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${qv_demo_advert_dir} ${QV_DEMO_DOS_MAGAZINE}
    COMMAND ${CMAKE_COMMAND} -E copy ${qv_dos_readers}/emu.com ${QV_DEMO_DOS_MAGAZINE}/qv_data/emu.com
    COMMAND ${CMAKE_COMMAND} -E copy ${qv_dos_readers}/reader.exe ${QV_DEMO_DOS_MAGAZINE}/qv_data/c.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${qv_dos_readers}/reader.exe ${QV_DEMO_DOS_MAGAZINE}/qv_data/e.exe
    DEPENDS install_program advlaunch bbsadvert qv_display demo_advert ${qv_dos_readers}/emu.com ${qv_dos_readers}/reader.exe
    COMMENT "Laying out the demo magazine with DOS readers in ${QV_DEMO_DOS_MAGAZINE}"
    VERBATIM)
else()
  qv_unavailable_target(demo_magazine_dos
    "demo_magazine_dos needs nasm and DOSBox: run scripts/deps --tests, then cmake -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_BINARY_DIR} again")
endif()
