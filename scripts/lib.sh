# Shared by scripts/test, scripts/run and scripts/bench.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# These scripts run the Windows program under Wine on Linux. A shell on Windows
# (MSYS2, Git Bash, Cygwin) has no Wine: the CMake presets do the same work there.
case "$(uname -s)" in
    MINGW* | MSYS* | CYGWIN*)
        echo "$(basename "$0"): builds and runs the program under Wine, on Linux only. On Windows, in MSYS2's" \
            "MINGW32 shell: cmake --preset mingw-i686-windows, cmake --build --preset mingw-i686-windows," \
            "ctest --preset mingw-i686-windows (README.md, \"Building on Windows\")" >&2
        exit 2
        ;;
esac
# The one folder that the scripts and the tests write to: the build, CTest's
# Testing/, the tests' own outputs, screenshots and the private Wine prefix all
# go below it. A build configuration of its own passes its own folder.
use_build_dir() {
    build_dir=$1
    export ZAFIREL_BUILD_DIR="$build_dir"
    export WINEPREFIX="$build_dir/wineprefix"
}
# The compiler: MinGW-w64's GCC, or with ZAFIREL_COMPILER=clang Debian's clang
# for the same target. Each builds in a folder of its own and configures with
# its own presets (CMakePresets.json).
case "${ZAFIREL_COMPILER:=gcc}" in
    gcc) presets=mingw-i686 default_build_dir=$root/build ;;
    clang) presets=mingw-clang-i686 default_build_dir=$root/build-clang ;;
    *)
        echo "ZAFIREL_COMPILER is gcc or clang, not '$ZAFIREL_COMPILER'" >&2
        exit 2
        ;;
esac
export ZAFIREL_COMPILER
use_build_dir "${ZAFIREL_BUILD_DIR:-$default_build_dir}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

started_xvfb=""

# Everything the scripts and the tests call. As root, scripts/setup installs
# what is missing; anyone else is told what to install.
required_tools=(
    cmake ctest ninja
    i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix i686-w64-mingw32-windres
    x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres
    wine wineserver wineboot winepath
    Xvfb xdpyinfo xdotool
    import convert compare
    python3
    node npm shellcheck
)
if [ "$ZAFIREL_COMPILER" = clang ]; then
    required_tools+=(clang clang++ ld.lld llvm-windres-14)
fi
required_files=(
    /usr/src/googletest/CMakeLists.txt # GoogleTest's sources (googletest)
    /usr/share/wine/fonts/marlett.ttf   # the caption buttons' font (fonts-wine)
)

ensure_tools() {
    if [ "$(id -u)" -eq 0 ]; then
        "$root/scripts/setup"
    fi
    local missing=() t
    for t in "${required_tools[@]}"; do
        command -v "$t" >/dev/null || missing+=("$t")
    done
    for t in "${required_files[@]}"; do
        [ -e "$t" ] || missing+=("$t")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "missing: ${missing[*]}" >&2
        echo "run scripts/setup as root (it installs the Debian packages these come from)" >&2
        exit 1
    fi
}

# Configures once with the configure preset of the configuration (see
# CMakePresets.json), in $build_dir, then builds. A failed configure or build
# stops the calling script with the tools' messages and their exit status.
configure_and_build() {
    local preset
    case "$1" in
        Release) preset=$presets ;;
        Debug) preset=$presets-debug ;;
        *) echo "configure_and_build: no preset for configuration '$1'" >&2; exit 2 ;;
    esac
    local status=0 log
    if [ ! -f "$build_dir/build.ninja" ]; then
        log=$(mktemp)
        cmake -S "$root" -B "$build_dir" --preset "$preset" >"$log" 2>&1 || status=$?
        if [ $status -ne 0 ]; then
            cat "$log" >&2
            rm -f "$log"
            echo "configure failed (cmake exit status $status)" >&2
            exit $status
        fi
        rm -f "$log"
    fi
    # Ninja's progress lines are dropped; the compiler's and linker's messages stay.
    cmake --build "$build_dir" -- -k 0 2>&1 | { grep -v '^\[' || true; } || status=$?
    if [ $status -ne 0 ]; then
        echo "build failed (exit status $status)" >&2
        exit $status
    fi
}

# CTest in the build folder, with the settings of the test presets (test-base
# in CMakePresets.json): no test found is a failure. Not with a preset itself:
# its configure preset's binaryDir, build/ in the tree, wins over --test-dir
# once that folder exists, and CTest would run (and write) there.
run_ctest() {
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error "$@"
}

# A display for Wine: the user's, or a virtual one that we stop again on exit.
ensure_display() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return
    fi
    # Xvfb takes a free display itself and names it once it serves it: runs
    # started at the same moment cannot end up on one display, where one run's
    # real input would land in the other's windows.
    local named
    named=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
    started_xvfb=$!
    local deadline=$((SECONDS + 20))
    until [ -s "$named" ]; do
        if ! kill -0 "$started_xvfb" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
            kill "$started_xvfb" 2>/dev/null || true
            started_xvfb=""
            rm -f "$named"
            echo "could not start a virtual display (Xvfb)" >&2
            exit 1
        fi
        sleep 0.1
    done
    DISPLAY=":$(tr -dc 0-9 <"$named")"
    export DISPLAY
    rm -f "$named"
}

stop_display() {
    if [ -n "$started_xvfb" ]; then
        kill "$started_xvfb" 2>/dev/null || true
        wait "$started_xvfb" 2>/dev/null || true
        started_xvfb=""
    fi
}

# The private prefix is booted once and reused by later runs.
ensure_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "booting a private Wine prefix in $WINEPREFIX (once)"
        mkdir -p "$WINEPREFIX"
        wineboot --init >/dev/null 2>&1 || true
        wineserver -w || { echo "the prefix's wineserver ended with exit status $?" >&2; exit 1; }
    fi
    install_prefix_fonts
    [ -n "${DISPLAY:-}" ] && configure_prefix
    return 0
}

# Windows draws the caption buttons with glyphs of the Marlett font. Debian's
# Wine 8 looks for its own fonts (fonts-wine, /usr/share/wine/fonts) under
# Z:\usr\share\wine\../fonts, a name its file layer cannot resolve, so it
# never loads them and draws the glyph codes ("0 1 r") in another font. Every
# Wine process loads the fonts in C:\windows\Fonts of its prefix: Marlett goes
# there, in a fresh prefix and in a reused one.
install_prefix_fonts() {
    local font=/usr/share/wine/fonts/marlett.ttf
    local dir="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$dir"
    cmp -s "$font" "$dir/marlett.ttf" || cp "$font" "$dir/marlett.ttf"
}

# Without a window manager on the virtual display, Wine manages the windows
# itself: it draws their captions and maximises them, as Windows does.
# A process that crashes starts no debugger: Wine starts the command of the
# AeDebug key (winedbg --auto by default) whatever the process's error mode,
# and with winedbg attached the process's exit status was at times 0 when
# several crashed at once. With the command empty Wine prints its line on
# stderr ("wine: Unhandled page fault ...", which the end-to-end scenarios look
# for) and ends the process at once with the exception's code. For a
# backtrace, run the program under winedbg by hand. `wine regedit` and
# `wine reg` run as 32-bit programs here: HKLM\Software is the 32-bit view
# that the program and the tests, all 32-bit, read.
configure_prefix() {
    local reg="$WINEPREFIX/zafirel-settings.reg"
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="N"\r\n' >"$reg"
    printf '\r\n[HKEY_LOCAL_MACHINE\\%s]\r\n"Debugger"=""\r\n' "$aedebug_key" >>"$reg"
    # regedit says nothing when an import fails, and once in a fresh prefix
    # none of the settings were there when the tests ran: a crashing test
    # process then waited in winedbg's dialog, and the tests after it timed
    # out. So the import is read back, and tried again, for at most 20 s.
    local deadline=$((SECONDS + 20))
    while [ $SECONDS -lt $deadline ]; do
        wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1 || true
        if prefix_configured; then
            # On disk before any test starts: the server keeps what it is
            # told in memory and writes it out now and then, so a server that
            # went before that would leave the next one without the settings.
            wineserver -w
            return 0
        fi
    done
    echo "could not write the settings of $reg into the Wine prefix $WINEPREFIX" >&2
    exit 1
}

aedebug_key='Software\Microsoft\Windows NT\CurrentVersion\AeDebug'

# Whether the prefix has the settings' last value: no debugger.
prefix_configured() {
    wine reg query "HKLM\\$aedebug_key" /v Debugger 2>/dev/null | tr -d '\r' | grep -qE '^ +Debugger +REG_SZ *$'
}

# Until an X window whose name matches the pattern exists, at most $2 seconds.
wait_for_window() {
    local deadline=$((SECONDS + $2))
    until xdotool search --name "$1" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Takes screenshots into $1 until two in a row are the same picture (what was
# being drawn is drawn), at most $2 seconds.
wait_for_still_screen() {
    local shot="$1" deadline=$((SECONDS + $2)) previous="$1.previous.png"
    import -window root "$previous"
    while :; do
        import -window root "$shot"
        [ "$(compare -metric AE "$previous" "$shot" null: 2>&1)" = 0 ] && break
        if [ $SECONDS -ge $deadline ]; then
            rm -f "$previous"
            return 1
        fi
        mv "$shot" "$previous"
    done
    rm -f "$previous"
}

# The prefix's server, and the programs it starts for its first client
# (services.exe, explorer.exe /desktop, winedevice.exe, ...), run for the whole
# of a test run, started here with their standard streams on /dev/null.
# Started by a test's process instead, they keep that process's output pipe
# open: CTest waits for the pipe's end and times the test out though it ended.
# And Debian's server ends the moment no program runs (-p0), so the next test
# to start would start all of them anew, with the same pipe kept. Persisting
# 300 s after the last client is longer than any gap between the tests'
# programs, and it still goes by itself if this script is killed.
start_prefix_server() {
    local status=0
    wineserver -p300 </dev/null >/dev/null 2>&1 || status=$?
    # 2: one runs already, for a program of the prefix started elsewhere.
    if [ $status -ne 0 ] && [ $status -ne 2 ]; then
        echo "could not start the Wine server of $WINEPREFIX (exit status $status)" >&2
        exit 1
    fi
    wine cmd /c exit </dev/null >/dev/null 2>&1 || {
        echo "could not start the programs of the Wine prefix $WINEPREFIX (wine cmd: exit status $?)" >&2
        exit 1
    }
}

stop_prefix_server() {
    wineserver -k 2>/dev/null || true
}

# The user's registration of the WebView2 Runtime, the key as the program
# spells it in src/webview/uWVRuntimeInfo.h.
runtime_key() {
    local key
    key=$(tr -d '\n' <"$root/src/webview/uWVRuntimeInfo.h" |
        sed -n 's/.*RuntimeClientKey\[\] *= *L"\([^"]*\)".*/\1/p' | sed 's/\\\\/\\/g')
    [ -n "$key" ] || { echo "no RuntimeClientKey in src/webview/uWVRuntimeInfo.h" >&2; return 1; }
    echo "HKCU\\$key"
}

# Marks the WebView2 Runtime as installed for the current user of the prefix,
# the way its installer registers it, so the test double can stand in for it.
# The prefix is the build's own scratch place: this and mark_runtime_missing
# write no machine's registry. (The tests make their own: CTest's fixture
# prefix_runtime for the programs they start, a scratch registry in each
# in-process test.)
mark_runtime_installed() {
    local key
    key=$(runtime_key) || exit 1
    local output status=0
    output=$(wine reg add "$key" /v pv /t REG_SZ /d 120.0.2210.91 /f 2>&1) || status=$?
    if [ $status -ne 0 ]; then
        printf '%s\n' "$output" >&2
        echo "could not mark the WebView2 Runtime installed in $WINEPREFIX (wine reg add: exit status $status)" >&2
        exit 1
    fi
}

# The runtime missing again, as on a machine without it.
mark_runtime_missing() {
    local key
    key=$(runtime_key) || exit 1
    wine reg delete "$key" /f >/dev/null 2>&1 || true
}
