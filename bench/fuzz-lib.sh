# Shared by the fuzz scripts of bench/ (sourced, never run): the one set of sanitizer flags,
# a shared cache of instrumented objects, and the one way of running a libFuzzer target
# that leaves a summary line for bench/fuzz-all.
#
# Every fuzz script takes SECONDS as its first argument and keeps what it makes in
# $FUZZ_OUT/NAME/ (FUZZ_OUT defaults to build-fuzz/ at the top of the tree): its corpus,
# its log, the inputs that failed, and NAME.summary, one line of counts. It exits non-zero
# when the target found anything.

fuzz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ_OUT=${FUZZ_OUT:-$fuzz_root/build-fuzz}
# Undefined behaviour is as fatal as a memory error: the run stops, keeps the input and
# fails, as in the sanitizer build of the suite.
fuzz_cxx=(clang++ -m32 -std=c++20 -O1 -g -D_FILE_OFFSET_BITS=64 '-DIXO_PACKAGE_VERSION="fuzz"'
          "-I$fuzz_root" -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# The machine is shared with other builds: the object cache compiles this many sources
# at once (bench/fuzz-all runs a few targets side by side).
fuzz_jobs=${FUZZ_JOBS:-4}

# The libraries every program of the debugger links.
fuzz_debugger_libs=(-lreadline -lhistory -lncurses -ltinfo -lexpat)

# fuzz_dir NAME: the target's own folder, made empty of an earlier run's results (the
# corpus is kept, so later runs start from what earlier ones found).
fuzz_dir() {
  local dir=$FUZZ_OUT/$1
  mkdir -p "$dir/corpus" "$dir/artifacts"
  rm -f "$dir/artifacts/"* "$dir/$1.summary" "$dir/$1.log"
  echo "$dir"
}

# fuzz_objects SOURCE...: instrumented objects of the given sources, compiled side by side
# into one cache that the targets share (under a lock, since fuzz-all runs targets at the
# same time). Prints the object paths. A header newer than the cache rebuilds it all.
fuzz_objects() {
  local obj=$FUZZ_OUT/obj
  mkdir -p "$obj"
  (
    flock 8
    local stamp=$obj/.headers
    if [ ! -f "$stamp" ] || [ -n "$(cd "$fuzz_root" && find support zel disassembler vennik dorv dorvserver kalvo vinder kwel bench -name '*.h' -newer "$stamp" | head -n 1)" ]; then
      rm -f "$obj"/*.o
      touch "$stamp"
    fi
    local src
    for src in "$@"; do
      local o=$obj/$(echo "$src" | tr / _).o
      if [ ! -f "$o" ] || [ "$fuzz_root/$src" -nt "$o" ]; then
        printf '%s\0-o\0%s\0' "$fuzz_root/$src" "$o"
      fi
    done | xargs -0 -r -n 3 -P "$fuzz_jobs" "${fuzz_cxx[@]}" -fsanitize=fuzzer-no-link -c || exit 1
  ) 8>"$obj/.lock" || return 1
  local src
  for src in "$@"; do echo "$obj/$(echo "$src" | tr / _).o"; done
}

# fuzz_debugger_objects SOURCE...: the instrumented objects of the whole debugger but
# its two programs (with the object-file, support and disassembler libraries, the
# debugger's own allocators in place of the support library's, and the grammars the
# default build generates), then those of the given sources.
fuzz_debugger_objects() {
  local grammar
  local grammars=(build/dorv/expr/c_exp.cc build/dorv/cplus/cp_name_grammar.cc
                  build/dorv/m2/m2_exp.cc build/dorv/fortran/f_exp.cc)
  for grammar in "${grammars[@]}"; do
    [ -f "$fuzz_root/$grammar" ] ||
      { echo "fuzz: no $grammar: build the default preset first (bench/fuzz-all does)" >&2; return 1; }
  done
  fuzz_objects $(cd "$fuzz_root" && find zel support disassembler dorv -name '*.cc' -not -path '*/tests/*' \
    -not -path 'dorv/programs/*' -not -name 'target_list_utils.cc' -not -name 'xmalloc.cc' | sort) \
    "${grammars[@]}" "$@"
}

# fuzz_link OUTPUT SOURCE_OR_OBJECT...: the libFuzzer program.
fuzz_link() {
  local out=$1
  shift
  "${fuzz_cxx[@]}" -fsanitize=fuzzer -fuse-ld=lld "$@" -o "$out"
}

# fuzz_run NAME PROGRAM SECONDS [libFuzzer options...]: runs the target on its corpus for
# SECONDS, then writes NAME.summary and returns non-zero if it found anything.
fuzz_run() {
  local name=$1 program=$2 seconds=$3
  shift 3
  local dir=$FUZZ_OUT/$name
  local log=$dir/$name.log
  local status=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$program" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$@" \
    "$dir/corpus" >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  fuzz_summary "$name" "${runs:-0}" \
    "$(find "$dir/artifacts" -name 'crash-*' -o -name 'oom-*' -o -name 'leak-*' | wc -l)" \
    "$(grep -cE 'runtime error:|ERROR: (Address|UndefinedBehavior)Sanitizer' "$log")" \
    "$(find "$dir/artifacts" -name 'timeout-*' | wc -l)" "$status"
}

# fuzz_summary NAME RUNS CRASHES REPORTS HANGS [STATUS]: the summary line (also printed),
# and the status: non-zero when anything was found or the run itself failed.
fuzz_summary() {
  local name=$1 runs=$2 crashes=$3 reports=$4 hangs=$5 status=${6:-0}
  local dir=$FUZZ_OUT/$name
  local line
  line=$(printf '%-20s %10s runs, %s crashes, %s sanitizer reports, %s hangs; artifacts in %s' \
    "$name" "$runs" "$crashes" "$reports" "$hangs" "$dir/artifacts")
  [ "$status" = 0 ] || line="$line; exit status $status (see $dir/$name.log)"
  echo "$line" | tee "$dir/$name.summary"
  [ "$status" = 0 ] && [ "$crashes" = 0 ] && [ "$reports" = 0 ] && [ "$hangs" = 0 ]
}

# fuzz_seed DIR FILE...: copies the files that exist (and are under 2 MB) into a corpus.
fuzz_seed() {
  local dir=$1 f
  shift
  for f in "$@"; do
    if [ -f "$f" ] && [ "$(stat -c %s "$f")" -lt 2000000 ]; then cp "$f" "$dir/" || true; fi
  done
}
