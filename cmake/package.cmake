# The Debian package: the programs in a private folder, one launcher on the PATH, its man page, the
# desktop entry with icons drawn from the title screen, the demo magazine and the documents.
# cmake --build build --target package writes build/quorvantile08_VERSION_ARCH.deb.

find_package(PNG)
if(NOT PNG_FOUND)
  message(WARNING "libpng not found: the package's files are not laid out (scripts/deps --tests installs it)")
  return()
endif()
set(package_dir ${CMAKE_BINARY_DIR}/package)
set(private_dir lib/quorvantile08)

configure_file(${PROJECT_SOURCE_DIR}/package/quorvantile08.in ${package_dir}/quorvantile08 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/package/quorvantile08.1 ${package_dir}/quorvantile08.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/package/changelog.in ${package_dir}/changelog @ONLY)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
# In a copyright file a licence's text is indented, its blank lines written as " .".
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " LICENSE_TEXT " ${licence}")
configure_file(${PROJECT_SOURCE_DIR}/package/copyright.in ${package_dir}/copyright @ONLY)

# The icon, drawn at build time from the console model's title screen.
set(icon_sizes 16 32 48 64 128 256)
add_executable(title_icon ${PROJECT_SOURCE_DIR}/package/title_icon.cpp)
target_link_libraries(title_icon PRIVATE qv_title_screen qv_text_mode_frame PNG::PNG)
set_target_properties(title_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${package_dir})
set(icon_files)
foreach(size ${icon_sizes})
  list(APPEND icon_files ${package_dir}/icons/${size}x${size}/quorvantile08.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND title_icon ${package_dir}/icons ${icon_sizes}
  DEPENDS title_icon
  COMMENT "Drawing the icon from the title screen"
  VERBATIM)
# Debian wants man pages and changelogs compressed without a name or time stamp.
add_custom_command(OUTPUT ${package_dir}/quorvantile08.1.gz ${package_dir}/changelog.gz
  COMMAND gzip -9nkf ${package_dir}/quorvantile08.1 ${package_dir}/changelog
  DEPENDS ${package_dir}/quorvantile08.1 ${package_dir}/changelog
  VERBATIM)

# The package's tree is laid out by a script rather than by install() rules: those would bring a target
# named install, and the menu's program file has that name.
set(package_root ${package_dir}/root)
# binutils' strip whatever the compiler: llvm-strip 14 rejects the statically linked launcher.
find_program(QV_STRIP NAMES strip REQUIRED DOC "GNU strip (binutils), for the package's programs")
set(demo_files)
foreach(n 1 2 3 4 5 6 7)
  list(APPEND demo_files ${CMAKE_BINARY_DIR}/demo-advert/${n}.dat)
endforeach()
add_custom_command(OUTPUT ${package_dir}/root.stamp
  COMMAND ${CMAKE_COMMAND} -DROOT=${package_root} -DSTRIP=${QV_STRIP}
          "-DPROGRAMS=$<TARGET_FILE:install_program>;$<TARGET_FILE:advlaunch>;$<TARGET_FILE:bbsadvert>;$<TARGET_FILE:advpack>;$<TARGET_FILE:qvcopy>"
          "-DMODULES=$<TARGET_FILE:qv_display>;$<TARGET_FILE:qv_terminal_graphics>"
          -DREADER=$<TARGET_FILE:demo_reader> "-DDEMO_FILES=${demo_files}"
          -DLAUNCHER=${package_dir}/quorvantile08 -DMAN_PAGE=${package_dir}/quorvantile08.1.gz
          -DDESKTOP_ENTRY=${PROJECT_SOURCE_DIR}/package/quorvantile08.desktop -DICONS=${package_dir}/icons
          -DOPEN_ENTRY=${PROJECT_SOURCE_DIR}/package/quorvantile08-open.desktop
          -DLINTIAN_OVERRIDES=${PROJECT_SOURCE_DIR}/package/quorvantile08
          "-DICON_SIZES=${icon_sizes}"
          "-DDOCUMENTS=${PROJECT_SOURCE_DIR}/README.md;${package_dir}/copyright;${package_dir}/changelog.gz"
          -P ${PROJECT_SOURCE_DIR}/cmake/stage_package.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${package_dir}/root.stamp
  DEPENDS install_program advlaunch bbsadvert advpack qvcopy qv_display qv_terminal_graphics demo_reader demo_advert ${CMAKE_BINARY_DIR}/demo-advert.stamp
          ${icon_files}
          ${package_dir}/quorvantile08 ${package_dir}/quorvantile08.1.gz ${package_dir}/changelog.gz
          ${package_dir}/copyright ${PROJECT_SOURCE_DIR}/package/quorvantile08.desktop
          ${PROJECT_SOURCE_DIR}/package/quorvantile08-open.desktop ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/package/quorvantile08
          ${PROJECT_SOURCE_DIR}/cmake/stage_package.cmake
  COMMENT "Laying out the package's tree in ${package_root}"
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${package_dir}/root.stamp)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvantile08)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "${package_root};.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "start-up menu and adverts of the disk magazine Quorvantile #08")
set(CPACK_PACKAGE_DESCRIPTION "Issue 08 (1992) of the Hungarian disk magazine Quorvantile started with
three small DOS programs: the start-up menu that runs the reader for the PC's
display adapter, the sound advert launcher and the animated BBS advert. This
package rebuilds them for Linux with the same screens, colours and keys. The
menu runs in a terminal or in a window showing the VGA text mode with its own
font; DOS readers run through DOSBox. A demo magazine is included.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvantile 08 developers <quorvantile08@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps adds the libraries; mtools is run, for floppy images; arj only for ARJ archives.
set(CPACK_DEBIAN_PACKAGE_DEPENDS mtools)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS dosbox)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS arj)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
