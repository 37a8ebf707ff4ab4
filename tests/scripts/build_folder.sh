#!/usr/bin/env bash
# scripts/test with ZAFIREL_BUILD_DIR set writes below that folder only, run
# after run with a filter: each run finds and runs its tests, a filter that
# matches none fails, and the source tree stays as it was. Without it, the
# build goes into build/ of the tree, or with ZAFIREL_COMPILER=clang into
# build-clang/.
#
# The scripts run as they are, copied into a scratch tree beside the presets
# and toolchain files, on a project of two CTest tests instead of the
# program's; Wine's commands are stand-ins that note the prefix they were given.
set -euo pipefail
# The same runs whichever compiler's suite this is part of.
unset ZAFIREL_COMPILER
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tree=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src="$work/src" out="$work/out" stubs="$work/stubs"
mkdir -p "$src" "$stubs"
cp -r "$tree/scripts" "$tree/cmake" "$tree/CMakePresets.json" "$src/"
cat >"$src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.21)
project(Scratch NONE)
enable_testing()
# Each writes a file where CTest runs it, as the tests' own outputs go.
add_test(NAME scratch.first COMMAND ${CMAKE_COMMAND} -E touch first-output)
add_test(NAME scratch.second COMMAND ${CMAKE_COMMAND} -E touch second-output)
EOF
for tool in wine wineboot wineserver winepath; do
    cat >"$stubs/$tool" <<EOF
#!/bin/sh
echo "\$WINEPREFIX" >>"$work/prefixes"
[ "$tool" != wineboot ] || touch "\$WINEPREFIX/system.reg"
# The scripts read their settings back from the prefix (scripts/lib.sh): as they took.
[ "$tool \$1 \$2" != "wine reg query" ] || echo "    Debugger    REG_SZ    "
EOF
    chmod +x "$stubs/$tool"
done
export PATH="$stubs:$PATH"

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
listing() { (cd "$src" && find . | sort); }
before=$(listing)

# $1: what is expected ("2" tests passed, or "fails"); the rest: the arguments.
run_test_script() {
    local expected=$1 log="$work/run.log" code=0
    shift
    "$src/scripts/test" "$@" >"$log" 2>&1 || code=$?
    if [ "$expected" = fails ]; then
        [ $code -ne 0 ] || fail "scripts/test $* found no test and still exited 0: $(tail -n 5 "$log")"
    elif [ $code -ne 0 ] || ! grep -q "0 tests failed out of $expected\$" "$log"; then
        fail "scripts/test $* (exit status $code) did not pass $expected tests: $(tail -n 5 "$log")"
    fi
}

export ZAFIREL_BUILD_DIR="$out"
run_test_script 2 -R '^scratch\.'
run_test_script 2 -R '^scratch\.'
run_test_script 1 -R first
run_test_script fails -R 'no test is called so'

after=$(listing)
[ "$before" = "$after" ] || fail "the runs wrote into the source tree: $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')"
[ -f "$out/first-output" ] || fail "the tests' own output is not in $out"
[ -d "$out/Testing" ] || fail "CTest's log is not in $out"
others=$(sort -u "$work/prefixes" | grep -v -x -F "$out/wineprefix" || true)
[ -z "$others" ] || fail "Wine was given another prefix than $out/wineprefix: $others"

unset ZAFIREL_BUILD_DIR
: >"$work/prefixes"
run_test_script 1 -R first
[ -f "$src/build/first-output" ] || fail "without ZAFIREL_BUILD_DIR the tests did not run in build/ of the tree"
others=$(sort -u "$work/prefixes" | grep -v -x -F "$src/build/wineprefix" || true)
[ -z "$others" ] || fail "without ZAFIREL_BUILD_DIR Wine was given another prefix than build/wineprefix: $others"

: >"$work/prefixes"
ZAFIREL_COMPILER=clang run_test_script 1 -R first
[ -f "$src/build-clang/first-output" ] || fail "with ZAFIREL_COMPILER=clang the tests did not run in build-clang/ of the tree"
others=$(sort -u "$work/prefixes" | grep -v -x -F "$src/build-clang/wineprefix" || true)
[ -z "$others" ] || fail "with ZAFIREL_COMPILER=clang Wine was given another prefix than build-clang/wineprefix: $others"

[ $status -eq 0 ] && echo "ok: four runs in $out, the tree untouched; without ZAFIREL_BUILD_DIR in build/, for clang in build-clang/"
exit $status
