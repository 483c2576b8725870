include(GoogleTest)

# vocamor_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One test program; each test case becomes its own CTest test, so cases run in parallel
# and in separate processes (a device root or environment of their own per case).
function(vocamor_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport GTest::gmock GTest::gtest_main)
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
