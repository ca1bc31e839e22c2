# The sound advert demo: the stand-in player and its media, hidden by advpack in
# ${CMAKE_BINARY_DIR}/demo-advert (target demo_advert), where advlaunch shows them.
add_executable(qv_demo_player ${CMAKE_CURRENT_LIST_DIR}/player/demo_player.cpp)
set_target_properties(qv_demo_player PROPERTIES
  OUTPUT_NAME pramuzet.exe
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/demo/player)

set(qv_advert_media clssnd.voc close.fli magic.voc pramuzet.act pro.fli pro1.fli)
list(TRANSFORM qv_advert_media PREPEND ${CMAKE_CURRENT_LIST_DIR}/player/media/ OUTPUT_VARIABLE qv_advert_media_files)
set(qv_demo_advert_dir ${CMAKE_BINARY_DIR}/demo-advert)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/demo-advert.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${qv_demo_advert_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_demo_advert_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:qv_demo_player> ${qv_advert_media_files} ${qv_demo_advert_dir}
  COMMAND $<TARGET_FILE:advpack> ${qv_demo_advert_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/demo-advert.stamp
  DEPENDS qv_demo_player advpack ${qv_advert_media_files}
  COMMENT "Hiding the demo advert in ${qv_demo_advert_dir}"
  VERBATIM)
add_custom_target(demo_advert DEPENDS ${CMAKE_BINARY_DIR}/demo-advert.stamp)
