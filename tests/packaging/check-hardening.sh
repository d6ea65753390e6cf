#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-hardening.sh [--fortify] FILE…
# Each ELF file must resolve every symbol at load (BIND_NOW), map its relocations read-only
# afterwards (GNU_RELRO), carry stack canaries (imports __stack_chk_fail) and, with --fortify,
# call libc through its size-checking entry points (imports some __*_chk).
set -uo pipefail
fortify=0
if [[ "${1:-}" == --fortify ]]; then
  fortify=1
  shift
fi
[[ $# -gt 0 ]] || { echo "usage: check-hardening.sh [--fortify] FILE…" >&2; exit 2; }

failed=0
for file in "$@"; do
  dynamic=$(readelf -dW "$file") || { echo "$file: not an ELF file" >&2; failed=1; continue; }
  imports=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
  problems=()
  grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || problems+=("no BIND_NOW")
  readelf -lW "$file" | grep -q GNU_RELRO || problems+=("no GNU_RELRO segment")
  grep -qx '__stack_chk_fail' <<<"$imports" || problems+=("no stack protector (__stack_chk_fail not imported)")
  if (( fortify )); then
    grep -qE '^__[a-z0-9_]+_chk$' <<<"$imports" || problems+=("not fortified (no __*_chk imported)")
  fi
  if (( ${#problems[@]} )); then
    failed=1
    for problem in "${problems[@]}"; do
      echo "$file: $problem" >&2
    done
  else
    echo "$file: hardened"
  fi
done
exit "$failed"
