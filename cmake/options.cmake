# Build-time constants of the programs, checked here so a bad value never reaches a build.

set(QV_PREFIX_KEY "165" CACHE STRING "XOR key of the sound advert's scrambled prefixes (0-255)")
if(NOT QV_PREFIX_KEY MATCHES "^[0-9]+$" OR QV_PREFIX_KEY GREATER 255)
  message(FATAL_ERROR "QV_PREFIX_KEY must be a whole number from 0 to 255, not '${QV_PREFIX_KEY}'")
endif()

# The tests are on where GoogleTest is, so a plain build works on a machine with the programs' packages
# alone; asked for with -DQV_BUILD_TESTS=ON, GoogleTest is required.
find_package(GTest QUIET)
if(GTest_FOUND)
  set(qv_tests_default ON)
else()
  set(qv_tests_default OFF)
endif()
option(QV_BUILD_TESTS "Build the test suite (needs GoogleTest)" ${qv_tests_default})
if(NOT QV_BUILD_TESTS AND NOT GTest_FOUND)
  message(STATUS "GoogleTest not found: the tests are off (scripts/deps --tests installs it; -DQV_BUILD_TESTS=ON requires it)")
endif()
option(QV_BUILD_BENCHMARKS "Build the benchmarks" OFF)
option(QV_BUILD_PACKAGE "Build the Debian package's files (needs libpng): cmake --build build --target package" ON)
option(QV_WERROR "Treat compiler warnings as errors" OFF)
option(QV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QV_FUZZ "Build the libFuzzer targets as well (Clang only)" OFF)

set(QV_BBS_NAME "KOMETA" CACHE STRING "Name of the BBS in the advert's caption")
set(QV_BBS_PHONE "01/234567" CACHE STRING "Telephone number of the BBS in the advert's caption")
foreach(var QV_BBS_NAME QV_BBS_PHONE)
  if(NOT "${${var}}" MATCHES "^[ -~]+$" OR "${${var}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${var} must be printable ASCII without quotes or backslashes, not '${${var}}'")
  endif()
endforeach()
# The caption starts in column 4 of a 40-column row.
set(QV_CAPTION_TEXT "     Ring ${QV_BBS_NAME}: ${QV_BBS_PHONE}.")
string(LENGTH "${QV_CAPTION_TEXT}" qv_caption_length)
if(qv_caption_length GREATER 37)
  message(FATAL_ERROR "The caption \"${QV_CAPTION_TEXT}\" is ${qv_caption_length} characters; at most 37 fit its row: shorten QV_BBS_NAME or QV_BBS_PHONE")
endif()
