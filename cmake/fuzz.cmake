# The libFuzzer configuration (-DVHT_FUZZ=ON with clang): every library is built with
# coverage for the fuzzer plus AddressSanitizer and UndefinedBehaviorSanitizer, so that
# the targets under fuzz/ see the branches of the parsers they drive.
# vht_fuzzer(<name> SOURCES <files…> LIBS <targets…> [CORPUS <folder>]) adds a target and
# its CTest entry (label "fuzz"): a 20-second run from the committed seeds, by default
# corpus/<name> beside the target's CMakeLists.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
check_cxx_source_compiles("extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }"
                          VHT_HAS_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT VHT_HAS_LIBFUZZER)
  message(WARNING "-fsanitize=fuzzer is not available (clang with libclang-rt-dev is needed); no fuzz targets")
  return()
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
enable_testing()

set(VHT_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test runs")
# Builds every fuzz target and nothing else the tests would need.
add_custom_target(fuzzers)

function(vht_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS corpus/${name})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(fuzzers ${name})
  add_test(NAME fuzz_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run_fuzzer.sh $<TARGET_FILE:${name}>
                   ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS} ${CMAKE_BINARY_DIR}/fuzz-runs/${name} ${VHT_FUZZ_SECONDS})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
