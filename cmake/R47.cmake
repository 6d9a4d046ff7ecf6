# Shared compile settings and helpers for the folder libraries.
add_library(r47_options INTERFACE)
target_compile_options(r47_options INTERFACE -Wall -Wextra -Werror)
# A unity build puts several units in one file, and GCC then warns about a
# type from one unit's anonymous namespace used in another's (test fixtures).
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(r47_options INTERFACE -Wno-subobject-linkage)
endif()
if(R47_SANITIZE)
  target_compile_options(r47_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(r47_options INTERFACE -fsanitize=address,undefined)
endif()
if(R47_TSAN)
  target_compile_options(r47_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(r47_options INTERFACE -fsanitize=thread)
endif()

# LLVM's linker, when the machine has it, links the test programs several
# times faster than the system's default one.
find_program(R47_LLD ld.lld)
if(R47_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers: the Qt and standard headers nearly every unit parses.
# Header parsing is most of each unit's build time, and compiling the headers
# takes longer than most units, so each set is compiled once for the whole
# build: once for the libraries without widgets, once for those with them, and
# once for every test program (the test main holds it). Off with -DR47_PCH=OFF
# (a tool that reads the sources one by one may want it).
option(R47_PCH "Precompile the common Qt, standard and test headers" ON)
# The fuzzers instrument some libraries and not others, which no one set of
# precompiled headers can match: their build parses the headers in every unit.
if(R47_BUILD_FUZZ)
  set(R47_PCH OFF)
endif()
set(R47_PCH_CORE <QByteArray> <QDateTime> <QObject> <QString> <QStringList> <QTimer>
    <algorithm> <array> <cstdint> <functional> <memory> <optional> <string> <vector>)
set(R47_PCH_WIDGETS <QHBoxLayout> <QLabel> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)
set(R47_PCH_TESTS <QSignalSpy> <QTest> <gmock/gmock.h> <gtest/gtest.h>)

if(R47_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/r47_pch_holder.cpp "// Holds the precompiled headers the folder libraries share.\n")
  add_library(r47_pch_core STATIC ${CMAKE_BINARY_DIR}/r47_pch_holder.cpp)
  target_link_libraries(r47_pch_core PUBLIC r47_options Qt6::Core)
  target_precompile_headers(r47_pch_core PRIVATE ${R47_PCH_CORE})
  add_library(r47_pch_widgets STATIC ${CMAKE_BINARY_DIR}/r47_pch_holder.cpp)
  target_link_libraries(r47_pch_widgets PUBLIC r47_options Qt6::Widgets)
  target_precompile_headers(r47_pch_widgets PRIVATE ${R47_PCH_CORE} ${R47_PCH_WIDGETS})
endif()

# r47_precompile(<target> [WIDGETS] [TESTS]): the shared precompiled headers
# for a target, with the widget or test headers where it uses them.
function(r47_precompile target)
  cmake_parse_arguments(ARG "WIDGETS;TESTS" "" "" ${ARGN})
  if(NOT R47_PCH)
    return()
  endif()
  if(ARG_TESTS)
    target_precompile_headers(${target} REUSE_FROM r47_test_main)
  elseif(ARG_WIDGETS)
    target_precompile_headers(${target} REUSE_FROM r47_pch_widgets)
  else()
    target_precompile_headers(${target} REUSE_FROM r47_pch_core)
  endif()
endfunction()

# r47_folder_library(<name> DEPS <targets...>): a static library of every
# .cpp in the current folder (each folder is one library: r47_link, r47_panel...).
function(r47_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  list(FILTER sources INCLUDE REGEX ".*\\.cpp$")
  if(sources)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC r47_options ${ARG_DEPS})
    if("Qt6::Widgets" IN_LIST ARG_DEPS)
      r47_precompile(${name} WIDGETS)
    else()
      r47_precompile(${name})
    endif()
  else()
    # A folder whose code is not written yet: an empty interface keeps the graph whole.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE r47_options ${ARG_DEPS})
  endif()
endfunction()

# r47_folder_tests(<folder> DEPS <targets...>): one GoogleTest program per test
# folder, every .cpp in it, with the shared main that starts an offscreen QApplication.
function(r47_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  set(exe tests_${folder})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE r47_test_main ${ARG_DEPS})
  r47_precompile(${exe} TESTS)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
