include(GoogleTest)

# vocamor_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One test program; each test case becomes its own CTest test, so cases run in parallel
# and in separate processes (a device root or environment of their own per case).
function(vocamor_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport GTest::gmock GTest::gtest_main)
  vocamor_light_test_build(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "VOCAMOR_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# vocamor_folder_tests(<name> FOLDERS <dirs...> LIBS <targets...>)
# One test program <name> made of every <folder>/tests/*_test.cpp of the given folders, so a
# library's tests link once rather than once per file.
function(vocamor_folder_tests name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS" ${ARGN})
  set(tests "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*_test.cpp)
    list(APPEND tests ${found})
  endforeach()
  if(tests)
    vocamor_add_gtest(${name} SOURCES ${tests} LIBS ${ARG_LIBS})
  endif()
endfunction()

# Test code is compiled for compile speed: lighter optimisation, and line tables only, which
# still give a failing test's backtrace. The standard library's string code, inlined from the
# precompiled header, is no longer seen as a system header, so GCC 12's known false bounds
# warnings in it reach the test code.
function(vocamor_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow>)
endfunction()

# Test programs are most of the build: besides their lighter options they take the shared
# precompiled header of the test framework.
function(vocamor_light_test_build target)
  vocamor_test_compile_options(${target})
  vocamor_pch(${target})
endfunction()
