# A precompiled header of the test framework and the standard library, shared by the test
# programs. GCC takes a precompiled header only when the compile options and the macros it
# depends on are those it was made with; POCO's targets bring glibc feature macros, so there is
# a host target made with them and one made without, and every registered target reuses the one
# that matches what its links bring. Other compilers build without it. (The libraries take none:
# in a parallel build loading one cost more than it saved, and the standard library's inlined
# code then warned as if it were ours.)

set(VOCAMOR_PCH_HEADERS <gmock/gmock.h> <gtest/gtest.h> <algorithm> <atomic> <chrono> <condition_variable>
                        <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <future>
                        <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
                        <vector>)

# vocamor_pch(<target>): the test program <target> takes the shared precompiled header.
function(vocamor_pch target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(GLOBAL APPEND PROPERTY VOCAMOR_PCH_TARGETS ${target})
  endif()
endfunction()

# True in <out> when linking <target> brings POCO's compile definitions.
function(vocamor_brings_poco target out)
  set(pending ${target})
  set(seen "")
  list(LENGTH pending count)
  while(count GREATER 0)
    list(POP_FRONT pending current)
    list(LENGTH pending count)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "^Poco::")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(type ${current} TYPE)
    if(current STREQUAL target AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(link ${links})
      # Link-only dependencies carry no compile definitions.
      if(link AND NOT link MATCHES "^\\$<")
        list(APPEND pending ${link})
      endif()
    endforeach()
    list(LENGTH pending count)
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Called once every target exists: makes the hosts and points each registered target at one.
function(vocamor_assign_pch)
  get_property(targets GLOBAL PROPERTY VOCAMOR_PCH_TARGETS)
  if(NOT targets)
    return()
  endif()
  foreach(variant plain poco)
    set(host vocamor_pch_${variant})
    add_executable(${host} ${PROJECT_SOURCE_DIR}/cmake/pch/pch_host.cpp)
    target_link_libraries(${host} PRIVATE GTest::gmock GTest::gtest_main)
    vocamor_test_compile_options(${host})
    if(variant STREQUAL "poco")
      target_link_libraries(${host} PRIVATE Poco::Foundation)
    endif()
    target_precompile_headers(${host} PRIVATE ${VOCAMOR_PCH_HEADERS})
  endforeach()
  foreach(target ${targets})
    vocamor_brings_poco(${target} poco)
    if(poco)
      target_precompile_headers(${target} REUSE_FROM vocamor_pch_poco)
    else()
      target_precompile_headers(${target} REUSE_FROM vocamor_pch_plain)
    endif()
  endforeach()
endfunction()
