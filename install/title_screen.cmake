add_library(qv_title_screen STATIC ${CMAKE_CURRENT_LIST_DIR}/title_screen.cpp)
target_include_directories(qv_title_screen PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qv_title_screen PUBLIC qv_console_core)
