add_compile_options(-Wall -Wextra)
if(QV_WERROR)
  add_compile_options(-Werror)
endif()
if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QV_FUZZ)
  # Coverage for libFuzzer in every library the targets take in, not only in the targets' own files.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# GCC 12 at -O3 reports overlaps inside std::string's own concatenation that cannot happen, a false
# positive of that release; the warning stays on at every other level and with every other compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
