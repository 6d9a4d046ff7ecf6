# Debian's hardening flags (those dpkg-buildflags gives with hardening=+all
# less what the compiler does by itself) for a release build: fortified libc
# calls, a stack protector, read-only relocations resolved at start, and
# position-independent programs. Not under the sanitizers or the fuzzers, whose
# own instrumentation they confuse, nor in a debug build, where fortification
# does nothing without optimisation.
set(R47_HARDENED OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT R47_SANITIZE AND NOT R47_TSAN AND NOT R47_BUILD_FUZZ)
  set(R47_HARDENED ON)
endif()
if(R47_HARDENED)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
