# GoogleTest's header and the standard headers most test files take, compiled once into a
# precompiled header that every GoogleTest program of the project reuses: parsing them was about
# a third of each test file's build, paid again in every build that runs the tests.
if(NOT TARGET korvath_test_headers)
  add_library(korvath_test_headers OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_headers.cpp)
  target_link_libraries(korvath_test_headers PRIVATE GTest::gtest korvath_warnings)
  target_precompile_headers(korvath_test_headers PRIVATE
    <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdio> <limits> <memory> <sstream> <string> <vector>)
endif()

# korvath_use_test_headers(<target>...): the targets' files are compiled with the shared header.
function(korvath_use_test_headers)
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM korvath_test_headers)
  endforeach()
endfunction()
