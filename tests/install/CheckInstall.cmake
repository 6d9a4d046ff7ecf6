cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh temporary prefix and checks what a desktop
# and a package need: the three programs (the window and r47ctl answering --version with no
# display), the desktop entry, the icon at every size with those pixel
# dimensions, and the compressed manual pages.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "install failed: ${err}")
endif()

foreach(f bin/r47remote bin/r47sim bin/r47ctl share/applications/r47remote.desktop
    share/man/man1/r47remote.1.gz share/man/man1/r47sim.1.gz share/man/man1/r47ctl.1.gz
    share/bash-completion/completions/r47ctl lib/systemd/system/r47-gateway.service
    share/doc/r47remote/examples/prometheus/r47-alerts.yml)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

foreach(size 16 22 24 32 48 64 128 256)
  set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/r47remote.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "no ${size}x${size} icon")
  endif()
  # PNG signature, then the IHDR chunk: width and height as 32-bit big-endian numbers.
  file(READ ${icon} head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 8 width)
  string(SUBSTRING "${head}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${icon}: not a ${size}x${size} PNG (${signature}, ${width}x${height})")
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/applications/r47remote.desktop entry)
foreach(line "Exec=r47remote" "Icon=r47remote" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry has no ${line}")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${PREFIX}/share/applications/r47remote.desktop
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc OR out MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()

execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${PREFIX}/bin/r47remote --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out STREQUAL "r47remote ${VERSION}\n")
  message(FATAL_ERROR "the installed r47remote --version gave ${rc}: ${out}")
endif()
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${PREFIX}/bin/r47ctl --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out STREQUAL "r47ctl ${VERSION}\n")
  message(FATAL_ERROR "the installed r47ctl --version gave ${rc}: ${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
