# How the GoogleTest programs are compiled.
#
# GoogleTest's header and the standard headers most test files take (tests/support/test_headers.h)
# are compiled once into a precompiled header that every test program reuses: parsing them was
# about a third of each test file's build, paid again in every build that runs the tests.
#
# The test programs' own code (checks, fixtures, reference loops) is compiled at
# KORVATH_TEST_CODE_OPTIMIZATION, by default without optimisation: that halves its build, while the
# libraries under test keep the build's own flags. Their heavy work is the libraries' work.
set(KORVATH_TEST_CODE_OPTIMIZATION "-O0" CACHE STRING
    "Optimisation of the test programs' own code; the libraries they test keep the build's")

# korvath_test_code(<target>): the target's own code is compiled as test code, at the test
# optimisation. Taken from a precompiled header, the standard library's inlined string copies are
# no longer system code to GCC 12, which then reports them as out of bounds: false positives that
# the same files compiled without it do not give. Those two warnings are off in test code; its real
# bounds are AddressSanitizer's to check, in the sanitizer suite.
function(korvath_test_code target)
  target_compile_options(${target} PRIVATE ${KORVATH_TEST_CODE_OPTIMIZATION}
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow>)
endfunction()

# korvath_test_program(<target>... [KEEP_OPTIMIZATION] [HEADERS <target>]): the targets are
# compiled as test programs, with the shared precompiled header, or the one HEADERS names (the Qt
# tests have their own). KEEP_OPTIMIZATION is for programs whose own code carries the load (every
# sample of long runs checked by helpers in the test files): they keep the build's optimisation and
# parse their headers themselves, since a precompiled header serves one optimisation level only.
function(korvath_test_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "KEEP_OPTIMIZATION" "HEADERS" "")
  if(NOT arg_HEADERS)
    set(arg_HEADERS korvath_test_headers)
  endif()
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
    if(NOT arg_KEEP_OPTIMIZATION)
      target_precompile_headers(${target} REUSE_FROM ${arg_HEADERS})
      korvath_test_code(${target})
    endif()
  endforeach()
endfunction()

if(NOT TARGET korvath_test_headers)
  add_library(korvath_test_headers OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_headers.cpp)
  target_link_libraries(korvath_test_headers PRIVATE GTest::gtest korvath_warnings)
  target_precompile_headers(korvath_test_headers PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_headers.h)
  korvath_test_code(korvath_test_headers)
endif()
