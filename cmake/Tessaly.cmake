# Shared helpers for the subsystem folders.

# tessaly_code_batched(<target> [SKIP files...]): the libraries' and programs' files are compiled in batches too
# (CMake's unity build), eight to a compiler run: the standard and platform headers are parsed once a batch.
# Files whose file-scope names (anonymous namespaces, statics, macros) clash with a neighbour's are listed in
# SKIP and compiled alone. -DTESSALY_BATCH=OFF compiles every file alone.
option(TESSALY_BATCH "Compile the libraries' and programs' files in batches" ON)
function(tessaly_code_batched target)
  cmake_parse_arguments(B "" "" "SKIP" ${ARGN})
  if(TESSALY_BATCH)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    foreach(file IN LISTS B_SKIP)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
endfunction()

# tessaly_objects(<target> <dir>): an object library of every .cpp in a folder (one per subsystem).
function(tessaly_objects target dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    set(_srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} OBJECT ${_srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
  target_link_libraries(${target} PUBLIC plat)
  tessaly_code_batched(${target})
endfunction()

# tessaly_unoptimised(<target>): test code is compiled without optimisation whatever the configuration. It builds
# in about a third of the time of -O2 (most of CI's compile time is test code), and the product code it tests, in
# the libraries, keeps the configuration's flags.
function(tessaly_unoptimised target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# tessaly_batched(<target>): test files are compiled in batches, several to one compiler run (CMake's unity
# build). Most of a test file's compile time goes to what every one of them repeats (the standard and GoogleTest
# headers, the instantiations of their templates), so a batch of eight costs little more than one file. The files
# of a batch share one translation unit: helpers at file scope (anonymous namespaces, statics) need names their
# program's other files do not use. -DTESSALY_TEST_BATCH=OFF compiles each file alone.
option(TESSALY_TEST_BATCH "Compile the test programs' files in batches" ON)
function(tessaly_batched target)
  if(TESSALY_TEST_BATCH)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# tessaly_test(<name> LABEL <unit|integration|e2e> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s] [PER_CASE])
# One GoogleTest program. Each of its test suites becomes a CTest test with the tier's label, named
# <program>/<suite>, whose cases run in one process (cmake/TestSuites.cmake lists them when CTest starts); PER_CASE gives
# every case a process and a CTest test of its own, for programs whose cases each change the process for good.
# TIMEOUT bounds one case.
find_package(GTest REQUIRED)
function(tessaly_test name)
  cmake_parse_arguments(T "PER_CASE" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(TESSALY_UNIT_ONLY AND NOT T_LABEL STREQUAL "unit")
    return()
  endif()
  # The ThreadSanitizer build runs the thread-heavy programs only.
  if(TESSALY_TSAN AND NOT name IN_LIST TESSALY_TSAN_PROGRAMS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # No test reaches a real sound device or mixer unless it asks for one.
  if(NOT T_ENV MATCHES "TESSALY_SOUND=")
    list(APPEND T_ENV "TESSALY_SOUND=null")
  endif()
  add_executable(${name} ${T_SOURCES})
  tessaly_unoptimised(${name})
  tessaly_batched(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support test_main GTest::gmock)
  # Small committed inputs (e.g. the ones that once broke a parser) are read from the source tree.
  target_compile_definitions(${name} PRIVATE TESSALY_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  set(dir ${CMAKE_BINARY_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  set(_props LABELS ${T_LABEL})
  # An empty value would be lost from the list and shift the names after it: add ENVIRONMENT only when set.
  if(T_ENV)
    list(APPEND _props ENVIRONMENT "[==[${T_ENV}]==]")
  endif()
  # Nor does any listen on the real RTSP port: the studio's RTSP library serves nothing unless a test asks.
  if(NOT T_ENV MATCHES "TESSALY_RTSP=")
    list(APPEND _props ENVIRONMENT_MODIFICATION "TESSALY_RTSP=set:null")
  endif()
  # End-to-end tests share one display, pointer and keyboard: they run one at a time.
  if(T_LABEL STREQUAL "e2e")
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  list(JOIN _props " " _props)
  # The tests are listed when CTest starts, from the program as built, and again only once it changes.
  set(_program ${dir}/${name})
  set(_tests ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${_include}
    "if(EXISTS [==[${_program}]==])\n"
    "  if(NOT EXISTS [==[${_tests}]==] OR NOT [==[${_tests}]==] IS_NEWER_THAN [==[${_program}]==] OR\n"
    "     NOT [==[${_tests}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(PROGRAM [==[${_program}]==])\n"
    "    set(WORKING_DIR [==[${dir}]==])\n"
    "    set(OUT [==[${_tests}]==])\n"
    "    set(PER_CASE ${T_PER_CASE})\n"
    "    set(TIMEOUT ${T_TIMEOUT})\n"
    "    include([==[${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake]==])\n"
    "  endif()\n"
    "  include([==[${_tests}]==])\n"
    "  foreach(_suite IN LISTS tessaly_suites)\n"
    "    set_tests_properties(\"\${_suite}\" PROPERTIES ${_props})\n"
    "  endforeach()\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# tessaly_test_folder(<prefix> LIBS ... [SUPPORT dirs...]): the folder's *_test.cpp become <prefix>_unit_tests,
# integration/*_test.cpp <prefix>_integration_tests and e2e/*_test.cpp <prefix>_e2e_tests. Shared test helpers
# (*.cpp without the _test suffix, in the folder's support/ subfolder or in the SUPPORT folders, such as a parent
# family's support/) are compiled into each.
function(tessaly_test_folder prefix)
  cmake_parse_arguments(F "" "" "LIBS;SUPPORT" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB _support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  foreach(extra IN LISTS F_SUPPORT)
    file(GLOB _extra CONFIGURE_DEPENDS ${extra}/*.cpp)
    list(APPEND _support ${_extra})
  endforeach()
  foreach(tier IN ITEMS unit integration e2e)
    if(tier STREQUAL "unit")
      file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    else()
      file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/${tier}/*_test.cpp)
    endif()
    if(_srcs)
      tessaly_test(${prefix}_${tier}_tests LABEL ${tier} SOURCES ${_srcs} ${_support} LIBS ${F_LIBS})
    endif()
  endforeach()
endfunction()

# tessaly_subfolders(): add every subfolder that has a CMakeLists.txt.
function(tessaly_subfolders)
  file(GLOB _dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _dirs)
  foreach(dir IN LISTS _dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
