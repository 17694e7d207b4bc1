# Fetches pugixml and jansson with apt-get source into $scratch and builds their test
# programs in four variants (O0/O2 x pie/nopie; O0-abs on request) with clang -m32, lld and DWARF 3, sourced
# by bench/realcode/run. Each file is compiled by the relative path that its source
# directory gives it, as their own makefiles do. Expects scratch and jobs.

fetch() {  # package, directory glob: leaves the unpacked source's path in $src
  local pkg=$1 glob=$2
  src=$(ls -d "$scratch"/$glob 2>/dev/null | head -1 || true)
  if [ -z "$src" ]; then
    (cd "$scratch" && apt-get source "$pkg" > "$scratch/fetch-$pkg.log" 2>&1) ||
      { echo "apt-get source $pkg failed: see $scratch/fetch-$pkg.log" >&2; exit 1; }
    src=$(ls -d "$scratch"/$glob | head -1)
  fi
}

variant_flags() {  # variant name (O0-pie ...): sets cflags, lflags and abs
  local opt=${1%%-*} pie=${1#*-}
  cflags="-m32 -$opt -gdwarf-3" abs=
  # "abs": as "nopie", each file compiled by its full path, as CMake's builds do.
  [ "$pie" = abs ] && abs=1
  if [ "$pie" = pie ]; then cflags="$cflags -fpie"; lflags="-m32 -fuse-ld=lld -pie"
  else cflags="$cflags -fno-pie"; lflags="-m32 -fuse-ld=lld -no-pie"; fi
}

compile_all() {  # compiler, output dir, flags, sources...: objects beside the sources' names
  local cc=$1 out=$2 flags=$3; shift 3
  local dir=$PWD
  # Compiled by full path from the output directory, as a build directory of CMake does.
  [ -n "$abs" ] && { set -- "${@/#/$PWD/}"; flags=${flags//-I/-I$PWD/}; dir=$out; }
  printf '%s\n' "$@" | (cd "$dir" && xargs -P "$jobs" -I{} sh -c \
    'o="$0/$(echo {} | tr / _).o"; [ -f "$o" ] || '"$cc"' '"$flags"' -c {} -o "$o"' "$out")
}

build_pugixml() {  # variant
  local out=$scratch/out/$1/pugixml
  variant_flags "$1"
  [ -x "$out/test" ] && return
  mkdir -p "$out"
  (cd "$pugixml" &&
   compile_all clang++ "$out" "$cflags -std=c++11" src/pugixml.cpp \
     $(ls tests/*.cpp | grep -v tests/fuzz_) &&
   clang++ $lflags "$out"/*.o -o "$out/test")
}

build_jansson() {  # variant
  local out=$scratch/out/$1/jansson t
  variant_flags "$1"
  [ -x "$out/test_object" ] && return
  mkdir -p "$out/lib" "$out/tests"
  (cd "$jansson" &&
   compile_all clang "$out/lib" "$cflags -DHAVE_CONFIG_H -Isrc" src/*.c &&
   compile_all clang "$out/tests" "$cflags -Isrc -Itest/suites/api" \
     test/suites/api/test_*.c test/bin/json_process.c &&
   for t in "$out"/tests/*.o; do
     clang $lflags "$t" "$out"/lib/*.o -lm -o "$out/$(basename "$t" .c.o | sed 's/.*_bin_//; s/.*_api_//')"
   done)
}

configure_jansson() {  # the two headers that its configure step would write
  [ -f "$jansson/src/jansson_config.h" ] && return
  sed -e 's/@json_inline@/inline/' -e 's/@json_have_long_long@/1/' \
      -e 's/@json_have_localeconv@/1/' -e 's/@json_have_atomic_builtins@/1/' \
      -e 's/@json_have_sync_builtins@/1/' \
      "$jansson/src/jansson_config.h.in" > "$jansson/src/jansson_config.h"
  printf '#define %s 1\n' HAVE_ENDIAN_H HAVE_FCNTL_H HAVE_SCHED_H HAVE_UNISTD_H \
    HAVE_SYS_PARAM_H HAVE_SYS_STAT_H HAVE_SYS_TIME_H HAVE_SYS_TYPES_H HAVE_STDINT_H \
    HAVE_CLOSE HAVE_GETPID HAVE_GETTIMEOFDAY HAVE_OPEN HAVE_READ HAVE_SCHED_YIELD \
    HAVE_SYNC_BUILTINS HAVE_ATOMIC_BUILTINS HAVE_LOCALE_H HAVE_SETLOCALE \
    HAVE_INT32_T HAVE_UINT32_T HAVE_UINT16_T HAVE_UINT8_T HAVE_SSIZE_T USE_URANDOM \
    > "$jansson/src/jansson_private_config.h"
  echo '#define INITIAL_HASHTABLE_ORDER 3' >> "$jansson/src/jansson_private_config.h"
}

build_all() {  # variants...
  mkdir -p "$scratch"
  fetch pugixml 'pugixml-1.13*/'; pugixml=${src%/}
  fetch jansson 'jansson-2.14*/'; jansson=${src%/}
  configure_jansson
  local v
  for v in "$@"; do
    build_pugixml "$v" || { echo "pugixml $v did not build" >&2; exit 1; }
    build_jansson "$v" || { echo "jansson $v did not build" >&2; exit 1; }
  done
}
