#!/usr/bin/env bash
# Runs started at the same moment without a display (CI starting jobs, a
# developer starting the tests beside the benchmark) each get a virtual display
# of their own: on a shared one, one run's real input lands in the other's
# windows. Each run here holds its display until all have one, then says which
# it got and whether the server on it is the one it started.
set -euo pipefail
runs=${1:-6}
lib="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_run() {
    unset DISPLAY
    # shellcheck source=scripts/lib.sh
    source "$lib"
    ensure_display
    local owner="none"
    [ -n "$started_xvfb" ] && kill -0 "$started_xvfb" 2>/dev/null && owner="ours"
    echo "$DISPLAY $owner" >"$work/run-$1"
    local deadline=$((SECONDS + 60))
    while [ "$(find "$work" -name 'run-*' | wc -l)" -lt "$runs" ] && [ $SECONDS -lt $deadline ]; do
        sleep 0.1
    done
    stop_display
}

for i in $(seq "$runs"); do
    one_run "$i" &
done
wait

status=0
displays=$(cat "$work"/run-* | cut -d' ' -f1 | sort)
if [ "$(wc -l <<<"$displays")" -ne "$runs" ]; then
    echo "FAIL: $(wc -l <<<"$displays") of $runs runs got a display" >&2
    status=1
fi
shared=$(uniq -d <<<"$displays")
if [ -n "$shared" ]; then
    echo "FAIL: displays taken by more than one run: $(tr '\n' ' ' <<<"$shared")" >&2
    status=1
fi
strangers=$(grep -h -v ' ours$' "$work"/run-* || true)
if [ -n "$strangers" ]; then
    echo "FAIL: runs on a server they did not start: $(tr '\n' ' ' <<<"$strangers")" >&2
    status=1
fi
[ $status -eq 0 ] && echo "ok: $runs runs on $(tr '\n' ' ' <<<"$displays")"
exit $status
