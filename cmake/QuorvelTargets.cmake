# Helpers shared by every folder's CMakeLists.txt.

# qv_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [QT])
# One test program, run by CTest with its own temporary data, runtime and message-log
# folders (set up by the test main of tests/support). QT also links Qt Widgets.
function(qv_add_gtest name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} qvtestmain GTest::gtest GTest::gmock)
  if(T_QT)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_BIN_DIR=${QV_BIN_DIR};QV_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 600)
  if(QV_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
