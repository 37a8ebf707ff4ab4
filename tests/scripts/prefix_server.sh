#!/usr/bin/env bash
# While the tests run, the Wine server of their prefix and the programs it
# started for its first client (services.exe, explorer.exe /desktop, ...) hold
# no test's output: their standard streams are /dev/null, as scripts/test
# starts them before the tests. Started by a test's process they would keep
# its output pipe open after it ended, and CTest would wait on it until the
# server went, timing the test out.
set -euo pipefail
prefix=$(realpath -m "$1")

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# The Linux processes of the prefix: its server, and the Windows programs
# that Wine runs for it.
prefix_processes() {
    local p
    for p in /proc/[0-9]*; do
        local env
        env=$({ tr '\0' '\n' <"$p/environ"; } 2>/dev/null | sed -n 's/^WINEPREFIX=//p') || continue
        [ -n "$env" ] && [ "$(realpath -m "$env")" = "$prefix" ] && echo "${p#/proc/}"
    done
}

command_line() { { tr '\0' ' ' <"/proc/$1/cmdline"; } 2>/dev/null | sed 's/ *$//'; }

# Of a command line: the server, or a system program it keeps for the whole
# session. An end-to-end scenario's own desktop (explorer.exe /desktop=NAME)
# is that scenario's, and goes with it.
is_session_process() {
    case "$1" in
        */wineserver* | "C:\\windows\\system32\\explorer.exe /desktop") return 0 ;;
        "C:\\windows\\system32\\"*/desktop=*) return 1 ;;
        "C:\\windows\\system32\\"*) return 0 ;;
        *) return 1 ;;
    esac
}

server=""
checked=0
for pid in $(prefix_processes); do
    line=$(command_line "$pid") || continue # gone since
    is_session_process "$line" || continue
    case "$line" in */wineserver*) server=$pid ;; esac
    checked=$((checked + 1))
    for fd in 0 1 2; do
        target=$(readlink "/proc/$pid/fd/$fd" 2>/dev/null || echo closed)
        [ "$target" = /dev/null ] ||
            fail "$line (process $pid) has its standard stream $fd on $target, not /dev/null:" \
                "it was started by a test's process and keeps that test's output open"
    done
done
[ -n "$server" ] ||
    fail "no Wine server runs for $prefix: the tests' processes start it then (scripts/test starts it before them)"

[ $status -eq 0 ] && echo "ok: the server of $prefix and its $((checked - 1)) programs hold no test's output"
exit $status
