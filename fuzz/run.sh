#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz/run.sh NAME SECONDS [JOBS [libFuzzer flags…]]
# Builds fuzz/NAMEFuzz.cpp as a libFuzzer binary (clang, address and undefined-behaviour
# sanitizers, in build-fuzz/ or QUILLET_FUZZ_BUILD_DIR) and fuzzes it for SECONDS of wall time
# with JOBS processes over a scratch copy of its corpus and regressions. New inputs and crashes
# stay in the scratch folder; the repository is only read. Exits non-zero when anything crashed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 2 ]]; then
  echo "usage: fuzz/run.sh NAME SECONDS [JOBS [libFuzzer flags…]]" >&2
  exit 2
fi
name=$1 seconds=$2 jobs=${3:-1}
shift $(( $# >= 3 ? 3 : 2 ))
if [[ ! -f "$root/fuzz/${name}Fuzz.cpp" ]]; then
  echo "no fuzz target fuzz/${name}Fuzz.cpp" >&2
  exit 2
fi

"$root/scripts/ensure-deps.sh" clang libclang-rt-dev
build="${QUILLET_FUZZ_BUILD_DIR:-$root/build-fuzz}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUILLET_SANITIZE=fuzzer-no-link,address,undefined -DQUILLET_FUZZ=ON \
    -DQUILLET_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz_$name" --parallel "${QUILLET_JOBS:-$(nproc)}"
binary="$build/fuzz/fuzz_$name"

scratch="$build/runs/$name-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$scratch/corpus" "$scratch/crashes"
for seeds in "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name"; do
  [[ -d "$seeds" ]] && cp -R "$seeds/." "$scratch/corpus/"
done
seeded=$(find "$scratch/corpus" -type f | wc -l)

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

flags=(-max_total_time="$seconds" -timeout=30 -artifact_prefix="$scratch/crashes/")
# With more than one job libFuzzer writes each job's output to fuzz-N.log in the folder it runs in.
(( jobs > 1 )) && flags+=(-jobs="$jobs" -workers="$jobs")
echo "fuzzing $name for ${seconds}s with $jobs job(s) from $seeded input(s) in $scratch"
status=0
TIMEFORMAT='%R %U %S'
{ time (cd "$scratch" && "$binary" "${flags[@]}" "$@" "$scratch/corpus" >"$scratch/fuzz.log" 2>&1); } \
  2>"$scratch/time" || status=$?
# The last line: bash reports a signal that ended the fuzzer above it.
read -r wall user sys < <(tail -n 1 "$scratch/time")
logs=("$scratch/fuzz.log")
(( jobs > 1 )) && logs=("$scratch"/fuzz-*.log)
grep -h "^Done .* runs" "${logs[@]}" || tail -n 5 "$scratch/fuzz.log"

found=$(find "$scratch/corpus" -type f | wc -l)
echo "wall ${wall}s, CPU ${user}s user + ${sys}s system; corpus $seeded -> $found inputs"
mapfile -t crashes < <(find "$scratch/crashes" -type f | sort)
if (( ${#crashes[@]} > 0 )); then
  grep -h "^SUMMARY:" "${logs[@]}" | sort -u || true
  echo "${#crashes[@]} crash input(s) (logs: $scratch/fuzz*.log):"
  printf '  %s\n' "${crashes[@]}"
  exit 1
fi
if (( status != 0 )); then
  echo "the fuzzer stopped with status $status (log: $scratch/fuzz.log)"
  exit "$status"
fi
echo "no crash"
