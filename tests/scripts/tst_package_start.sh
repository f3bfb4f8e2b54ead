#!/usr/bin/env bash
# The Debian package of a build as a new user meets it: installed with apt
# (which brings what it depends on), then started by a new account that has
# never set anything up, under Xvfb, from a PATH without /usr/sbin as a
# desktop session gives it. The first start must reach the main window with a
# new database on the user's own server, answering only the question whether
# to create the database.
#   tst_package_start.sh BUILD_DIR
# Needs root (to install and to make the account); exits 77 (skipped) without.
set -uo pipefail
build=$1

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package and making an account needs root"
    exit 77
fi
for tool in xvfb-run xdotool useradd runuser apt-get cpack; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool missing (scripts/setup installs it)"
        exit 77
    fi
done

started=$(date +%s)
work=$(mktemp -d /tmp/gastwerk-tst-package.XXXXXX)
chmod 755 "$work"
account=gwneu$$
home=/home/$account
installed_before=0
if dpkg-query -W -f='${Status}' gastwerk 2>/dev/null | grep -q 'install ok installed'; then
    installed_before=1
fi
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

cleanup() {
    if id "$account" >/dev/null 2>&1; then
        runuser -u "$account" -- env HOME="$home" /usr/bin/gastwerk-cli server stopp >/dev/null 2>&1 || true
        userdel --force --remove "$account" >/dev/null 2>&1 || true
    fi
    if [ "$installed_before" -eq 0 ]; then
        dpkg --remove gastwerk >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

finish() {
    echo "time: $(($(date +%s) - started)) s"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# The package.
if ! cpack -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    check "package is built" false
    finish
fi
deb=$(ls "$work"/pkg/gastwerk_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
has() { [[ ", $1," =~ ,\ $2[\ ,] ]]; }
check "depends on the server programs (mariadb-server-core)" has "$depends" mariadb-server-core
check "depends on mariadb-client" has "$depends" mariadb-client
check "neither depends on nor recommends the system service" \
    bash -c "! [[ ', $depends, $recommends,' =~ ,\\ mariadb-server[\\ ,] ]]"

# Installed as a user would, with what it depends on.
if ! apt-get install -y -q --reinstall --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" \
    >"$work/apt.log" 2>&1; then
    tail -n 30 "$work/apt.log"
    check "package installs" false
    finish
fi
check "package installs" test -x /usr/bin/gastwerk

# A new account: no DB.ini, no server, nothing set up.
useradd --create-home --shell /bin/bash "$account"
cat >"$work/first_start.sh" <<'EOF'
# Starts gastwerk, answers "Ja" to the question whether to create the
# database (the only box of a first start: its window is called Jubeltafel),
# and waits for the program, which prints "ready" and ends once its main
# window is ready for input.
gastwerk >"$HOME/out.txt" 2>"$HOME/err.txt" &
program=$!
asked=0
for _ in $(seq 1 1200); do
    kill -0 "$program" 2>/dev/null || break
    box=$(xdotool search --onlyvisible --name '^Jubeltafel$' 2>/dev/null | head -n 1)
    if [ -n "$box" ]; then
        asked=1
        xdotool windowfocus --sync "$box" 2>/dev/null
        # "&Ja" with the German Qt texts, "&Yes" without them.
        xdotool key --clearmodifiers alt+j 2>/dev/null
        sleep 0.5
        xdotool search --onlyvisible --name '^Jubeltafel$' >/dev/null 2>&1 && xdotool key --clearmodifiers alt+y
    fi
    sleep 0.2
done
wait "$program"
echo "status=$? asked=$asked" >>"$HOME/out.txt"
EOF
# A sanitizer build (scripts/check-sanitizers) keeps its options and
# suppressions in the clean environment; nothing else of ours gets through.
sanitizer_env=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    if [ -n "${!name:-}" ]; then
        sanitizer_env+=("$name=${!name}")
    fi
done
as_user() {
    runuser -u "$account" -- env -i HOME="$home" USER="$account" LOGNAME="$account" LANG=C.UTF-8 \
        PATH=/usr/local/bin:/usr/bin:/bin "${sanitizer_env[@]}" "$@"
}
# One start under a new Xvfb. xvfb-run -a now and then hands out a display
# that is gone by the time the program connects (Qt then aborts with "could
# not connect to display"): that start is repeated once, as it says nothing
# about the program.
start_under_xvfb() {
    local attempt
    for attempt in 1 2; do
        as_user GASTWERK_EXIT_WHEN_READY=1 GASTWERK_SPLASH_MS=0 timeout 300 \
            xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/first_start.sh"
        grep -q "could not connect to display" "$home/err.txt" 2>/dev/null || return
        echo "       (no X display for the program, start repeated)"
    done
}
start_under_xvfb
out=$(cat "$home/out.txt" 2>/dev/null)
echo "       first start: $(tr '\n' ' ' <<<"$out")"
check "first start asks whether to create the database" grep -q "asked=1" <<<"$out"
check "first start reaches the ready main window" grep -qx "ready" <<<"$out"
check "first start ends without failure" grep -q "^status=0 " <<<"$out"
if ! grep -qx "ready" <<<"$out" || ! grep -q "^status=0 " <<<"$out"; then
    cat "$home/err.txt" 2>/dev/null
fi

folder=$home/.local/share/gastwerk/mariadb
check "the server folder belongs to the user alone" \
    test "$(stat -c '%U %a' "$folder" 2>/dev/null)" = "$account 700"
status_line=$(as_user /usr/bin/gastwerk-cli server status)
check "the server outlives the window" test "$status_line" = "läuft: $folder/mysqld.sock"
as_user /usr/bin/gastwerk-cli check >"$work/check.txt" 2>&1
check "gastwerk-cli finds the new database with the rights of its creator" \
    bash -c "grep -qx 'Schema: feierbuch' '$work/check.txt' && grep -qx 'Rechte: ERWEITERT' '$work/check.txt'"

as_user /usr/bin/gastwerk-cli server stopp >"$work/stop.txt" 2>&1
check "gastwerk-cli server stopp stops it cleanly" \
    bash -c "grep -q 'beendet' '$work/stop.txt' && tail -n 3 '$folder/error.log' | grep -q 'Shutdown complete'"

# The next start from the menu finds the database and starts the server again.
start_under_xvfb
out=$(tail -n 3 "$home/out.txt" 2>/dev/null)
echo "       second start: $(tr '\n' ' ' <<<"$out")"
check "a later start asks nothing and is ready" grep -q "^status=0 asked=0" <<<"$out"
if ! grep -q "^status=0 asked=0" <<<"$out"; then
    cat "$home/err.txt" 2>/dev/null
fi
finish
