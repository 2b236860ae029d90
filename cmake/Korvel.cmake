# Shared build helpers. Every target of our own goes through korvel_warnings().
include(GoogleTest)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(KORVEL_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

if(KORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KORVEL_TSAN)
  # gcc's ThreadSanitizer refuses the standalone fences readerwriterqueue uses; clang's
  # takes them.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORVEL_TSAN needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(KORVEL_SANITIZE)
    message(FATAL_ERROR "KORVEL_TSAN and KORVEL_SANITIZE do not go together: use two build folders")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KORVEL_FUZZ)
  # Instrument every library, not just the fuzzer's own file, so coverage guides the search.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(korvel_warnings target)
  target_compile_options(${target} PRIVATE ${KORVEL_WARNINGS})
endfunction()

# korvel_header_tree(target): `target` offers the headers of its own folder, and only
# those, under their usual names ("kit/Window.h"): a folder of the build tree holds one
# link, include/<target>/<folder> -> the source folder, and is the target's public include
# folder. A library sees the headers of the libraries it links and of no others.
function(korvel_header_tree target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(tree ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${tree}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(REMOVE ${tree}/${folder})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${tree}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${tree})
endfunction()

# korvel_add_library(name [QT] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per folder, named in the folder's CMakeLists.txt; it offers its own
# folder's headers (korvel_header_tree) and passes on those of its PUBLIC_LIBS.
function(korvel_add_library name)
  cmake_parse_arguments(A "QT" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  korvel_header_tree(${name})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  korvel_warnings(${name})
endfunction()

# korvel_add_test(name [QT] [TIMEOUT s] SOURCES ... LIBS ...)
# One GoogleTest executable; its cases are discovered when ctest runs. Each case is named
# after the test folder it lives in, below tests/: a case of tests/link/dsp is
# "link.dsp.Suite.Case", so `ctest -R '^link\.'` runs every link test.
function(korvel_add_test name)
  cmake_parse_arguments(A "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVEL_TESTS)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  korvel_warnings(${name})
  # The environment goes through a launcher: discovered tests take it for listing and for
  # running alike, and a list-valued ENVIRONMENT property does not survive discovery.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0;KORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(area STREQUAL "" OR area MATCHES "^\\.\\.")
    message(FATAL_ERROR "korvel_add_test(${name}): tests live in a folder below tests/")
  endif()
  string(REPLACE "/" "." area "${area}")
  gtest_discover_tests(${name}
    TEST_PREFIX "${area}."
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${A_TIMEOUT})
endfunction()

# korvel_add_fuzzer(name SOURCES ... LIBS ...): built only with KORVEL_FUZZ (clang, libFuzzer).
# Every fuzzer joins the "fuzzers" target; .ci/run runs each briefly.
if(KORVEL_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(korvel_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVEL_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  korvel_warnings(${name})
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY KORVEL_FUZZERS $<TARGET_FILE:${name}>)
endfunction()

# korvel_add_benchmark(name SOURCES ... LIBS ...)
function(korvel_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  korvel_warnings(${name})
endfunction()

# Debian's libraries, as imported targets: PkgConfig::HIDAPI, PkgConfig::CJSON, ...
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
# The hidapi declarations without its library: code that talks HID links this, and each
# executable links either the real hidapi (PkgConfig::HIDAPI) or the device simulator.
if(NOT TARGET korvel_hidapi_headers)
  add_library(korvel_hidapi_headers INTERFACE)
  target_include_directories(korvel_hidapi_headers INTERFACE ${HIDAPI_INCLUDE_DIRS})
endif()
# readerwriterqueue is header-only: #include <readerwriterqueue/readerwriterqueue.h>

# korvel_add_subfolders(): adds every folder below the current one that has its own
# CMakeLists.txt, in name order (tests/ and bench/ keep one folder per area).
function(korvel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
