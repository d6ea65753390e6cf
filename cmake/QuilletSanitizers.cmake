# SPDX-License-Identifier: GPL-3.0-or-later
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
  # The sanitizers' instrumentation leaves gcc unable to follow what std::optional has set or where
  # a QByteArray's data lives, and it warns of values always set and of bounds never crossed; the
  # normal build keeps these warnings errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
  add_link_options(${quillet_sanitize_flags})
endif()

# A sanitized test runs several times slower (the slowest take 15 s where the limit is 120):
# its time limits grow alike.
if(QUILLET_SANITIZE)
  set(QUILLET_TIMEOUT_FACTOR 3)
else()
  set(QUILLET_TIMEOUT_FACTOR 1)
endif()
