# A release program carries Debian's hardening: it is position-independent,
# its relocations are read-only and resolved at start (BIND_NOW), its stack is
# guarded and its libc calls are the fortified ones. Read from the ELF itself,
# as lintian reads the package.
execute_process(COMMAND readelf -h -d -l --dyn-syms -W ${PROGRAM}
  OUTPUT_VARIABLE elf ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read ${PROGRAM}: ${error}")
endif()
set(missing)
if(NOT elf MATCHES "Type:[ \t]+DYN")
  list(APPEND missing "position-independent executable (PIE)")
endif()
if(NOT elf MATCHES "GNU_RELRO")
  list(APPEND missing "read-only relocations (-z relro)")
endif()
if(NOT elf MATCHES "BIND_NOW" AND NOT elf MATCHES "FLAGS[^\n]* NOW")
  list(APPEND missing "immediate binding (-z now)")
endif()
if(NOT elf MATCHES "__stack_chk_fail")
  list(APPEND missing "stack protector")
endif()
if(NOT elf MATCHES "__[a-z0-9_]+_chk@")
  list(APPEND missing "fortified functions (_FORTIFY_SOURCE)")
endif()
if(missing)
  list(JOIN missing ", " text)
  message(FATAL_ERROR "${PROGRAM} lacks: ${text}")
endif()
