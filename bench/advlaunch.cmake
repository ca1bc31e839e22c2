# The launcher's showing and its parts; the DOSBox start-up only where the tests build its program.
add_executable(qv_advlaunch_bench ${CMAKE_CURRENT_LIST_DIR}/advlaunch_bench.cpp)
add_dependencies(qv_advlaunch_bench advlaunch)
target_compile_definitions(qv_advlaunch_bench PRIVATE QV_ADVLAUNCH="$<TARGET_FILE:advlaunch>")
target_link_libraries(qv_advlaunch_bench PRIVATE qv_advert benchmark::benchmark)
if(TARGET qv_tailrec_com)
  add_dependencies(qv_advlaunch_bench qv_tailrec_com)
  target_compile_definitions(qv_advlaunch_bench PRIVATE
    QV_TAILREC_COM="${CMAKE_BINARY_DIR}/tests/platform/dos/TAILREC.COM")
endif()
