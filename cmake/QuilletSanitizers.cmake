# QUILLET_SANITIZE: the sanitizers every target of this build is compiled and linked with, as
# -fsanitize takes them ("address,undefined", "thread", "fuzzer-no-link,address,undefined"); empty
# for a normal build. scripts/sanitize.sh and fuzz/run.sh each set it in a build folder of their own.
set(QUILLET_SANITIZE "" CACHE STRING "Sanitizers for every target (-fsanitize=…), empty for none")

if(QUILLET_SANITIZE)
  # Stack traces a reader can follow, and undefined behaviour stops the test that runs into it.
  set(quillet_sanitize_flags -fsanitize=${QUILLET_SANITIZE} -fno-omit-frame-pointer)
  if(QUILLET_SANITIZE MATCHES "undefined")
    list(APPEND quillet_sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${quillet_sanitize_flags})
  add_link_options(${quillet_sanitize_flags})
endif()
