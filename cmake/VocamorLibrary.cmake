# vocamor_library(<target> <STATIC|SHARED> FOLDERS <dirs...> [LIBS <targets...>]
#                 [TEST_LIBS <targets...>])
# A library made of every .cpp file directly in the given folders (relative to the
# calling CMakeLists.txt); the tests of all its folders make one test program <target>_tests,
# which also links TEST_LIBS (simulators and fakes the library itself must not know).
function(vocamor_library target kind)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS;TEST_LIBS" ${ARGN})
  set(sources "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    # A subsystem whose folders are laid out but hold no code yet.
    return()
  endif()
  add_library(${target} ${kind} ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  vocamor_folder_tests(${target}_tests FOLDERS ${ARG_FOLDERS} LIBS ${target} ${ARG_TEST_LIBS})
endfunction()

# vocamor_subsystem_library(<target> <STATIC|SHARED> [LIBS <targets...>] [TEST_LIBS <targets...>])
# vocamor_library over every subfolder of the calling folder, so that a subsystem grows by
# adding folders without touching its CMakeLists.txt.
function(vocamor_subsystem_library target kind)
  cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(folders "")
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      get_filename_component(name ${entry} NAME)
      list(APPEND folders ${name})
    endif()
  endforeach()
  vocamor_library(${target} ${kind} FOLDERS ${folders} LIBS ${ARG_LIBS} TEST_LIBS ${ARG_TEST_LIBS})
endfunction()
