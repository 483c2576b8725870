# vocamor_build_path(<name> <path>)
# A path that a test or benchmark needs (a program or library of this build, a file of the source
# tree, a folder of the build) is read at run time from one generated file,
# <build>/vocamor_build_paths.txt, instead of being compiled in: the objects of two clones in
# different folders are then the same, and the compiler cache of one serves the other. <path>
# may hold generator expressions such as $<TARGET_FILE:target>; testsupport/build_paths.h reads
# the file.
function(vocamor_build_path name path)
  set_property(GLOBAL APPEND PROPERTY VOCAMOR_BUILD_PATHS "${name}=${path}")
endfunction()

# Writes the file, once every folder has named its paths.
function(vocamor_write_build_paths)
  get_property(entries GLOBAL PROPERTY VOCAMOR_BUILD_PATHS)
  set(content "")
  foreach(entry IN LISTS entries)
    string(APPEND content "${entry}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/vocamor_build_paths.txt CONTENT "${content}")
endfunction()

vocamor_build_path(VOCAMOR_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
vocamor_build_path(VOCAMOR_BINARY_DIR "${CMAKE_BINARY_DIR}")
vocamor_build_path(VOCAMOR_IMAGE_DIR "${CMAKE_BINARY_DIR}/image")
