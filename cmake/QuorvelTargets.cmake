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
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# qv_add_child_stubs(<test> NAMES <names...>): the stand-in child program (tests/programs/
# qvtest_child.cpp) under each of the names, in the folder <build>/tests/children/<test>, which
# the test gets as QV_CHILD_DIR and hands to qvos::SetProgramDirForTesting, so that the
# programs it drives start the stand-in ("gorse.exe" finds children/<test>/gorse).
function(qv_add_child_stubs test)
  if(NOT TARGET ${test})
    return()
  endif()
  cmake_parse_arguments(C "" "" "NAMES" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/tests/children/${test})
  file(MAKE_DIRECTORY ${dir})
  foreach(name IN LISTS C_NAMES)
    file(CREATE_LINK ${CMAKE_BINARY_DIR}/tests/qvtest_child ${dir}/${name} SYMBOLIC)
  endforeach()
  add_dependencies(${test} qvtest_child)
  target_compile_definitions(${test} PRIVATE QV_CHILD_DIR="${dir}")
endfunction()

# qv_check_include_folders(<dir>): stops the configuration when a target below <dir> uses or
# exports an include folder inside the source tree other than its root.
function(qv_check_include_folders dir)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qv_check_include_folders(${sub})
  endforeach()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props INCLUDE_DIRECTORIES)
    endif()
    foreach(prop IN LISTS props)
      get_target_property(folders ${t} ${prop})
      if(NOT folders)
        continue()
      endif()
      foreach(f IN LISTS folders)
        string(FIND "${f}/" "${PROJECT_SOURCE_DIR}/" at)
        if(at EQUAL 0 AND NOT f STREQUAL PROJECT_SOURCE_DIR)
          message(FATAL_ERROR "${t} uses the include folder ${f}: include from the repository root")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# qv_missing(<what> DEBIAN <packages...> [HINT <text>]): stops the configuration, naming the
# Debian packages that bring what is missing (scripts/setup.sh installs every one of them).
function(qv_missing what)
  cmake_parse_arguments(M "" "HINT" "DEBIAN" ${ARGN})
  list(JOIN M_DEBIAN " " packages)
  set(text "${what} was not found: install the Debian package(s) ${packages} "
           "(apt-get install ${packages})")
  if(M_HINT)
    string(APPEND text ", ${M_HINT}")
  endif()
  message(FATAL_ERROR ${text} ".")
endfunction()

# qv_require_package(<name> DEBIAN <packages...> [FIND <find_package arguments...>]
#                    [HINT <text>]): find_package for what the build cannot do without; a
# missing package stops the configuration (qv_missing). A macro, so that what find_package
# sets stays in the caller's scope.
macro(qv_require_package name)
  cmake_parse_arguments(_qv_req "" "HINT" "DEBIAN;FIND" ${ARGN})
  find_package(${name} ${_qv_req_FIND})
  if(NOT ${name}_FOUND)
    qv_missing(${name} DEBIAN ${_qv_req_DEBIAN} HINT "${_qv_req_HINT}")
  endif()
endmacro()

# qv_require_target(<target> DEBIAN <packages...> [HINT <text>]): the same for a target that
# a found package may lack (GoogleMock comes in its own package beside GoogleTest).
function(qv_require_target target)
  if(NOT TARGET ${target})
    qv_missing(${target} ${ARGN})
  endif()
endfunction()

# qv_check_link_order(): the folders join the build in the order in which their libraries
# depend on one another, so no library reaches up a layer. Stops the configuration when a
# target links a target of this project that a folder added later defines. Folders are ranked
# by the order in which the root added them (tests/support, QV_FOLDERS, bench); a folder's
# own subfolders share its rank.
function(qv_check_link_order)
  get_property(tops DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(rank 0)
  set(all)
  foreach(top IN LISTS tops)
    set(dirs ${top})
    while(dirs)
      list(POP_FRONT dirs dir)
      get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
      list(APPEND dirs ${subs})
      get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(t IN LISTS targets)
        set(rank_${t} ${rank})
        file(RELATIVE_PATH folder_${t} ${PROJECT_SOURCE_DIR} ${top})
        list(APPEND all ${t})
      endforeach()
    endwhile()
    math(EXPR rank "${rank} + 1")
  endforeach()

  foreach(t IN LISTS all)
    set(links)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${t} ${prop})
      if(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    foreach(lib IN LISTS links)
      # A private link of a static library appears as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]+)>$" "\\1" lib "${lib}")
      if(DEFINED rank_${lib} AND rank_${lib} GREATER rank_${t})
        message(FATAL_ERROR
          "${t} (${folder_${t}}) links ${lib}, which ${folder_${lib}} defines: that folder comes "
          "later in QV_FOLDERS, so ${folder_${t}} would reach up a layer. Move the code "
          "${t} needs below it, or the folder after ${folder_${lib}}.")
      endif()
    endforeach()
  endforeach()
endfunction()
