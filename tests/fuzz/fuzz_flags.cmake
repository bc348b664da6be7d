# Included by the root before any library: with QV_FUZZ every target is compiled by clang with
# libFuzzer's coverage hooks and AddressSanitizer/UndefinedBehaviorSanitizer, so the fuzz
# targets (tests/fuzz) see into the libraries they call; only the fuzz programs link libFuzzer.
if(NOT QV_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang and its libFuzzer: configure a build folder of its "
                      "own with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ (Debian "
                      "packages clang and libclang-rt-dev).")
endif()
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer,address,undefined)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer,address,undefined)
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] QV_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT QV_HAVE_LIBFUZZER)
  qv_missing(libFuzzer DEBIAN libclang-rt-dev)
endif()
# A finding of UBSan stops the run as a crash does, so libFuzzer keeps its input.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
