# Helpers shared by every folder of the tree.

set(OWLTALK_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Message and type codes are four-character literals ('_QRQ') everywhere.
add_compile_options(-Wno-multichar)

if(OWLTALK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OWLTALK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(OWLTALK_FUZZ)
  # Coverage for the fuzzers in every library they link.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(owltalk_fuzzers)
endif()

# Adds the listed folders that exist, in the order given.
function(owltalk_add_folders)
  foreach(folder IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt")
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# owltalk_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [INCLUDE_ROOT])
# A static library whose folder is its public include directory, so that
# `#include <Looper.h>` works exactly for the code that links platform/app.
# INCLUDE_ROOT exposes the repository root instead (for "model/Person.h").
function(owltalk_library name)
  cmake_parse_arguments(ARG "INCLUDE_ROOT" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(ARG_INCLUDE_ROOT)
    # Program folders are reached by path only ("model/List.h"), so that their
    # names never shadow the platform's flat headers (<List.h>).
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${OWLTALK_WARNINGS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# Tests never meet a real running OwlTalk: their application sockets live in
# a runtime folder of the build tree.
set(OWLTALK_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${OWLTALK_TEST_RUNTIME_DIR})
file(CHMOD ${OWLTALK_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# owltalk_test(NAME LABEL unit|net|gui|e2e SOURCES ... [DEPS ...] [TIMEOUT s])
# One GoogleTest executable registered with CTest under its label. No test
# meets the desktop's session bus (and its keyring): those that want a bus
# start their own.
function(owltalk_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${OWLTALK_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_LABEL STREQUAL "e2e")
    # Real X input goes to whichever window has the focus: e2e tests that
    # share one X display must not run at the same time.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK owltalk_x_display)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "OWLTALK_SOURCE_DIR=${PROJECT_SOURCE_DIR};OWLTALK_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen;QT_QPA_UPDATE_IDLE_TIME=0;XDG_RUNTIME_DIR=${OWLTALK_TEST_RUNTIME_DIR};DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/owltalk-test-no-bus")
  if(OWLTALK_TSAN)
    # Races wholly inside libgadu, Qt and the libraries below Qt are not ours
    # to judge (tsan.supp).
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
  endif()
endfunction()

# owltalk_benchmark(NAME SOURCES ... [DEPS ...]): a Google Benchmark program.
# Benchmarks are built with the project and never run as tests.
function(owltalk_benchmark name)
  if(NOT OWLTALK_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# owltalk_fuzzer(NAME SOURCES ... [DEPS ...] [SECONDS n] [CORPUS dir])
# A libFuzzer target, built only with OWLTALK_FUZZ (clang). It is registered as
# a `unit` test that fuzzes for a bounded time.
function(owltalk_fuzzer name)
  if(NOT OWLTALK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SECONDS;CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(owltalk_fuzzers ${name})
  set(corpus_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus_dir})
  set(seed_args)
  if(ARG_CORPUS)
    set(seed_args ${ARG_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 -max_len=65536 ${corpus_dir} ${seed_args})
  set_tests_properties(${name} PROPERTIES LABELS "unit;fuzz" TIMEOUT 600)
endfunction()

# owltalk_isolated_test(NAME LABEL ... SOURCES ... [DEPS ...] [TIMEOUT s]): a
# GoogleTest program whose every test runs in a process of its own (for
# tests that start a private session bus: Qt keeps the first bus a process
# meets). The tests set up their own environment (QT_QPA_PLATFORM,
# XDG_RUNTIME_DIR ...); CTest names them NAME.Suite.Case.
include(GoogleTest)
function(owltalk_isolated_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${OWLTALK_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(environment "OWLTALK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(OWLTALK_TSAN)
    set(environment "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
