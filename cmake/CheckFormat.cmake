# Checks that every source of the tree is formatted by the root .clang-format.
# cmake -DQV_ROOT=<source root> -DQV_CLANG_FORMAT=<clang-format> -P CheckFormat.cmake
cmake_policy(VERSION 3.25)
set(layout platform outside foundation model engines display projectmanager workers impex
           viewers editors resultviewers tests bench)
set(globs)
foreach(top IN LISTS layout)
  list(APPEND globs ${QV_ROOT}/${top}/*.h ${QV_ROOT}/${top}/*.cpp ${QV_ROOT}/${top}/*.c)
endforeach()
file(GLOB_RECURSE sources LIST_DIRECTORIES false ${globs})
execute_process(COMMAND ${QV_CLANG_FORMAT} --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${QV_ROOT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Sources differ from .clang-format: run clang-format -i on them")
endif()
