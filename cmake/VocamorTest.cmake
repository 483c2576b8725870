include(GoogleTest)

# vocamor_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One test program; each test case becomes its own CTest test, so cases run in parallel
# and in separate processes (a device root or environment of their own per case).
function(vocamor_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VOCAMOR_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# vocamor_folder_tests(<folder> LIBS <targets...>)
# Every <folder>/tests/*_test.cpp becomes a test program named after its folder and file.
function(vocamor_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*_test.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(test ${tests})
    get_filename_component(base ${test} NAME_WE)
    vocamor_add_gtest(${prefix}_${base} SOURCES ${test} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
