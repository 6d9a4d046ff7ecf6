# Shared compile settings and helpers for the folder libraries.
add_library(r47_options INTERFACE)
target_compile_options(r47_options INTERFACE -Wall -Wextra -Werror)
if(R47_SANITIZE)
  target_compile_options(r47_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(r47_options INTERFACE -fsanitize=address,undefined)
endif()
if(R47_TSAN)
  target_compile_options(r47_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(r47_options INTERFACE -fsanitize=thread)
endif()

# Precompiled headers: the Qt and standard headers nearly every unit parses,
# compiled once per target. Header parsing is most of each unit's build time.
# Off with -DR47_PCH=OFF (a tool that reads the sources one by one may want it).
option(R47_PCH "Precompile the common Qt, standard and test headers" ON)
set(R47_PCH_CORE <QByteArray> <QDateTime> <QObject> <QString> <QStringList> <QTimer>
    <algorithm> <array> <cstdint> <functional> <memory> <optional> <string> <vector>)
set(R47_PCH_WIDGETS <QHBoxLayout> <QLabel> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)
set(R47_PCH_TESTS <QSignalSpy> <QTest> <gmock/gmock.h> <gtest/gtest.h>)

# r47_precompile(<target> [WIDGETS] [TESTS]): the common headers for a target,
# with the widget and test headers where it uses them.
function(r47_precompile target)
  cmake_parse_arguments(ARG "WIDGETS;TESTS" "" "" ${ARGN})
  if(NOT R47_PCH)
    return()
  endif()
  set(headers ${R47_PCH_CORE})
  if(ARG_WIDGETS OR ARG_TESTS)
    list(APPEND headers ${R47_PCH_WIDGETS})
  endif()
  if(ARG_TESTS)
    list(APPEND headers ${R47_PCH_TESTS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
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
