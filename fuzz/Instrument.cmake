# The instrumentation of a fuzzing build: every library is compiled with the fuzzer's
# coverage hooks and the address and undefined-behaviour sanitizers, so the harnesses see
# coverage and faults in the code they drive. An undefined-behaviour report aborts, which
# the fuzzer counts as a crash. Included before the other folders so it reaches them all.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KORVAN_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
