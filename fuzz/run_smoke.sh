#!/usr/bin/env bash
# Builds the fuzz harnesses in build/fuzz, replays the kept regression
# inputs, then fuzzes each harness for the given seconds (default 60) from
# its seed corpus with the dictionary.  Exits non-zero on any finding; the
# input that found it is left in build/fuzz/smoke/<harness>/.
#
#   fuzz/run_smoke.sh [seconds]
set -euo pipefail

seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

fuzz_dir="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$fuzz_dir")"
build="$root/build/fuzz"
harnesses=(free_read fault_file fields)

# clang, its fuzzer runtime and the GCC libbacktrace the traceback links.
fuzzer_runtime() {
  local dir
  dir="$(clang++ -print-runtime-dir 2>/dev/null)" || return 1
  [ -f "$dir/libclang_rt.fuzzer-x86_64.a" ]
}
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v clang++ >/dev/null || missing+=(clang)
if ! command -v clang++ >/dev/null || ! fuzzer_runtime; then missing+=(libclang-rt-14-dev); fi
command -v g++ >/dev/null && [ -f "$(g++ -print-file-name=libbacktrace.a)" ] || missing+=(libgcc-12-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S "$fuzz_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

status=0
passed=0
failed=0

# Regression inputs: each must run clean.
for name in "${harnesses[@]}"; do
  inputs=("$fuzz_dir/regressions/$name"/*)
  [ -e "${inputs[0]}" ] || continue
  if "$build/${name}_fuzzer" -runs=1 "${inputs[@]}" >"$build/regressions_$name.log" 2>&1; then
    echo "fuzz: $name regressions (${#inputs[@]} inputs) clean"
  else
    echo "fuzz: $name regressions FAILED:" >&2
    tail -n 40 "$build/regressions_$name.log" >&2
    status=1
  fi
done

# The smoke runs, all three at once.  New inputs go to a scratch corpus so
# the kept seeds stay as they are.
pids=()
for name in "${harnesses[@]}"; do
  work="$build/smoke/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  "$build/${name}_fuzzer" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -dict="$fuzz_dir/velk.dict" -artifact_prefix="$work/" -print_final_stats=1 \
    "$work/corpus" "$fuzz_dir/corpus/$name" >"$work/log" 2>&1 &
  pids+=($!)
done
for i in "${!harnesses[@]}"; do
  name="${harnesses[$i]}"
  log="$build/smoke/$name/log"
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "fuzz: $name clean: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)"
  else
    failed=$((failed + 1))
    status=1
    echo "fuzz: $name FOUND A FAULT (inputs in $build/smoke/$name):" >&2
    grep -v -E '^#[0-9]+' "$log" | tail -n 60 >&2
  fi
done

echo "fuzz smoke: $passed passed, $failed failed"
exit "$status"
