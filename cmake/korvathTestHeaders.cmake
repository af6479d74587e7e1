# GoogleTest's header and the standard headers most test files take (tests/support/test_headers.h),
# compiled once into a precompiled header that every GoogleTest program of the project reuses:
# parsing them was about a third of each test file's build, paid again in every build that runs
# the tests.
if(NOT TARGET korvath_test_headers)
  add_library(korvath_test_headers OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_headers.cpp)
  target_link_libraries(korvath_test_headers PRIVATE GTest::gtest korvath_warnings)
  target_precompile_headers(korvath_test_headers PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_headers.h)
endif()

# korvath_use_test_headers(<target>...): the targets' files are compiled with the shared header.
# Taken from a precompiled header, the standard library's inlined string copies are no longer
# system code to GCC 12, which then reports them as out of bounds: false positives that the same
# files compiled without it do not give. Those two warnings are off in the tests; their real
# bounds are AddressSanitizer's to check, in the sanitizer suite.
function(korvath_use_test_headers)
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM korvath_test_headers)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow>)
  endforeach()
endfunction()
