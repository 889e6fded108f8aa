# Build helpers: unit discovery, tests in their own namespaces, fuzz targets, benchmarks.

set(AM_NS_RUN ${CMAKE_SOURCE_DIR}/tests/testkit/ns-run)

# Adds every direct child folder of DIR that has a CMakeLists.txt; a folder
# without one is searched one level deeper, so the tree can group units.
function(am_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    set(path ${dir}/${child})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${path})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${path}/CMakeLists.txt)
        add_subdirectory(${path})
      else()
        am_add_subdirectories(${path})
      endif()
    endif()
  endforeach()
endfunction()

# Shared precompiled headers (AM_PCH): the standard library, nlohmann/json and cppzmq, parsed once
# per build instead of once per file (about a third of a test file's compile time, a quarter of a
# library file's). A header is reused only where the compile flags match, so there is one per kind
# of code: the libraries of the product, the tests, the fuzz targets, the rest of tests/.
set(AM_PCH_HEADERS <algorithm> <atomic> <cerrno> <chrono> <condition_variable> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
  <sstream> <string> <thread> <unordered_map> <utility> <vector> <fcntl.h> <unistd.h> <sys/socket.h>
  <sys/stat.h> <nlohmann/json.hpp> <zmq.hpp>)

# am_add_pch(NAME [LIBS ...] [OPTIONS ...] [HEADERS ...]): a target that only builds the header of
# AM_PCH_HEADERS and HEADERS, with the flags of the calling folder, OPTIONS and the LIBS' usage
# requirements, for others to reuse.
function(am_add_pch name)
  cmake_parse_arguments(P "" "" "LIBS;OPTIONS;HEADERS" ${ARGN})
  if(NOT AM_PCH)
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/am_pch_anchor.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// Anchors the shared precompiled headers.\n")
  add_library(${name} OBJECT ${anchor})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE ${P_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS} ${AM_PCH_HEADERS})
endfunction()

# am_use_pch(TARGET DONOR): TARGET takes DONOR's precompiled header when it is built under tests/
# (whose flags the tests' donors have).
function(am_use_pch target donor)
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/tests/" at)
  if(TARGET ${donor} AND at EQUAL 0)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

# am_use_pch_below(DONOR DIR): every library defined in the source folder DIR (relative to the top)
# and below takes DONOR's header. Executables keep their own position-independent model (-fPIE, or
# -fPIC with Qt), which a shared header cannot match; a library that turns the sanitizers off keeps
# its flags too.
function(am_use_pch_below donor dir)
  if(TARGET ${donor})
    am_use_pch_in(${donor} ${CMAKE_SOURCE_DIR}/${dir}/ ${CMAKE_SOURCE_DIR})
  endif()
endfunction()
function(am_use_pch_in donor prefix folder)
  string(FIND "${folder}/" "${prefix}" at)
  if(at EQUAL 0)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" AND NOT "${options}" MATCHES "-fno-sanitize=")
        target_precompile_headers(${target} REUSE_FROM ${donor})
      endif()
    endforeach()
  endif()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below ${folders})
    am_use_pch_in(${donor} ${prefix} ${below})
  endforeach()
endfunction()

# am_add_gtest(NAME SOURCES ... [LIBS ...] [NAMESPACE] [IPC] [PID] [TIMEOUT s] [LABELS ...])
# NAMESPACE runs the test binary in a private user, network and mount namespace
# (as an unprivileged user when started as root), so fixed ports never collide;
# IPC adds a private System V IPC namespace, PID private process ids (each implies NAMESPACE).
function(am_add_gtest name)
  cmake_parse_arguments(T "NAMESPACE;IPC;PID" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  am_use_pch(${name} am_test_pch)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(namespaces)
  if(T_IPC)
    list(APPEND namespaces --ipc)
  endif()
  if(T_PID)
    list(APPEND namespaces --pid)
  endif()
  if(T_NAMESPACE OR namespaces)
    set(command ${AM_NS_RUN} ${namespaces} $<TARGET_FILE:${name}>)
  else()
    set(command ${name})
  endif()
  set(environment "AM_BUILD_DIR=${CMAKE_BINARY_DIR};AM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # SHARDS n: n ctest entries, each running its share of the cases (name_1 ... name_n), so a long
  # program spreads over the cores like the others.
  if(T_SHARDS AND T_SHARDS GREATER 1)
    math(EXPR last "${T_SHARDS} - 1")
    set(tests)
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      add_test(NAME ${name}_${number} COMMAND ${command})
      set_tests_properties(${name}_${number} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
      list(APPEND tests ${name}_${number})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    set(tests ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# am_add_device_test(NAME SOURCES ... [LIBS ...] [PID] [TIMEOUT s] [SHARDS n])
# A test of the whole device (tests/testkit/device) in its own namespace, labelled "device"; the
# screen service's Qt leaks at its end are suppressed as in the screen tests. PID: with process ids
# of its own.
function(am_add_device_test name)
  cmake_parse_arguments(D "PID" "TIMEOUT;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(NOT D_TIMEOUT)
    set(D_TIMEOUT 300)
  endif()
  if(NOT D_SHARDS)
    set(D_SHARDS 1)
  endif()
  set(pid)
  if(D_PID)
    set(pid PID)
  endif()
  am_add_gtest(${name} SOURCES ${D_SOURCES} LIBS am_testkit_device ${D_LIBS} NAMESPACE ${pid} TIMEOUT ${D_TIMEOUT}
    LABELS device SHARDS ${D_SHARDS})
  set(tests ${name})
  if(D_SHARDS GREATER 1)
    set(tests)
    foreach(number RANGE 1 ${D_SHARDS})
      list(APPEND tests ${name}_${number})
    endforeach()
  endif()
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/testkit/screen/qt_gui_leaks.supp")
endfunction()

# am_add_fuzz(NAME SOURCES ... [LIBS ...] CORPUS dir [SECONDS n])
# Built only with AM_FUZZ; ctest runs it for a bounded time over its seed corpus,
# writing new inputs to a scratch folder, never into the tree. The test command
# gives no target more than AM_FUZZ_SECONDS: with hundreds of targets a longer
# run per target would not fit CI; longer runs are made by hand.
set(AM_FUZZ_SECONDS 3 CACHE STRING "Upper bound of one fuzz target's run in ctest, seconds")
function(am_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT AM_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS OR F_SECONDS GREATER AM_FUZZ_SECONDS)
    set(F_SECONDS ${AM_FUZZ_SECONDS})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  am_use_pch(${name} am_fuzz_pch)
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/testkit/fuzz-run $<TARGET_FILE:${name}> ${F_SECONDS} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()

# am_add_benchmark(NAME SOURCES ... [LIBS ...]); built, not run by ctest.
function(am_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT AM_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  am_use_pch(${name} am_plain_pch)
endfunction()

# am_placeholder_pictures(OUTVAR TABLE file DIR dir [LANG code])
# Draws the pictures of a picture table (tools/placeholderpics: "path width height" a line)
# into DIR and sets OUTVAR to the resource list DIR.qrc that names them.
function(am_placeholder_pictures out)
  cmake_parse_arguments(P "" "TABLE;DIR;LANG" "" ${ARGN})
  set(lang)
  if(P_LANG)
    set(lang --lang ${P_LANG})
  endif()
  add_custom_command(OUTPUT ${P_DIR}.qrc
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
      $<TARGET_FILE:placeholderpics> --table ${P_TABLE} --out ${P_DIR} ${lang} --qrc ${P_DIR}.qrc
    DEPENDS placeholderpics ${P_TABLE} VERBATIM)
  set(${out} ${P_DIR}.qrc PARENT_SCOPE)
endfunction()
