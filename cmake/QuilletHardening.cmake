# SPDX-License-Identifier: GPL-3.0-or-later
# The program, its modules and everything linked into them are hardened as Debian builds its
# packages: a canary in every function with an array or an address taken, checked buffer sizes
# in libc calls, and a relocation table resolved once at load and then made read-only.
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)
# _FORTIFY_SOURCE needs the optimiser and stands in the address sanitizer's way; a value set by
# the environment (dpkg-buildflags) is replaced rather than redefined.
if(NOT QUILLET_SANITIZE)
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
                      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
