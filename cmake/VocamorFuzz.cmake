# vocamor_fuzz_target(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target fuzz_<name> over LLVMFuzzerTestOneInput in SOURCES, with its seed corpus
# in the calling folder's corpus/. With VOCAMOR_FUZZ the program is libFuzzer's and the test
# runs the corpus once (-runs=0). Without it the target's function, renamed
# vocamor_fuzz_<name>, joins the one seed runner fuzz_seeds, which feeds it every seed, so the
# seeds run as an ordinary test in every build and that build links one program, not one per
# target.
function(vocamor_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(VOCAMOR_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    add_test(NAME Fuzz.${name} COMMAND ${target} -runs=0 ${corpus})
  else()
    add_library(${target} OBJECT ${ARG_SOURCES})
    target_compile_definitions(${target} PRIVATE LLVMFuzzerTestOneInput=vocamor_fuzz_${name}
                                                 VOCAMOR_FUZZ_SEED_RUNNER)
    vocamor_test_compile_options(${target})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY VOCAMOR_FUZZ_SEED_TARGETS ${name})
    # An object library's objects reach only the program that links it itself.
    set_property(GLOBAL APPEND PROPERTY VOCAMOR_FUZZ_SEED_LIBS ${ARG_LIBS})
    add_test(NAME Fuzz.${name} COMMAND fuzz_seeds ${name} ${corpus})
  endif()
endfunction()

# vocamor_fuzz_seed_runner(): the program fuzz_seeds over every target declared so far, with
# the table that finds a target's function by its name.
function(vocamor_fuzz_seed_runner)
  get_property(names GLOBAL PROPERTY VOCAMOR_FUZZ_SEED_TARGETS)
  get_property(libs GLOBAL PROPERTY VOCAMOR_FUZZ_SEED_LIBS)
  list(REMOVE_DUPLICATES libs)
  set(declarations "")
  set(entries "")
  set(objects "")
  foreach(name ${names})
    string(APPEND declarations "extern \"C\" int vocamor_fuzz_${name}(const uint8_t* data, size_t size);\n")
    string(APPEND entries "  {\"${name}\", vocamor_fuzz_${name}},\n")
    list(APPEND objects fuzz_${name})
  endforeach()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/fuzz_seed_targets.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT
       "// Written by cmake/VocamorFuzz.cmake: the fuzz targets of this build.\n#include \"fuzz/fuzz_seed_targets.h\"\n\n${declarations}\nconst FuzzSeedTarget kFuzzSeedTargets[] = {\n${entries}};\nconst size_t kFuzzSeedTargetCount = sizeof(kFuzzSeedTargets) / sizeof(kFuzzSeedTargets[0]);\n"
       @ONLY)
  add_executable(fuzz_seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus_runner.cpp ${table})
  target_include_directories(fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_seeds PRIVATE ${objects} ${libs})
  vocamor_test_compile_options(fuzz_seeds)
endfunction()
