# vocamor_fuzz_target(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target fuzz_<name> over LLVMFuzzerTestOneInput in SOURCES, with its seed corpus
# in the calling folder's corpus/. With VOCAMOR_FUZZ the program is libFuzzer's and the test
# runs the corpus once (-runs=0); without it a plain runner feeds every seed to the same
# function, so the seeds run as an ordinary test in every build.
function(vocamor_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(VOCAMOR_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(arguments -runs=0 ${corpus})
  else()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE fuzz_corpus_runner)
    vocamor_test_compile_options(${target})
    set(arguments ${corpus})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  add_test(NAME Fuzz.${name} COMMAND ${target} ${arguments})
endfunction()
