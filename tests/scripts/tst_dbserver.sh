#!/usr/bin/env bash
# The private server as a user gets it from scripts/dbserver: a folder only
# its owner may enter, the server's durable settings, one server per folder.
#   tst_dbserver.sh PATH/TO/dbserver
set -uo pipefail

dbserver=$1
base=$(mktemp -d /tmp/gastwerk-tst-dbserver.XXXXXX)
# The parent is open to everyone, as a home folder often is, so that only the
# instance folder itself can keep other users out.
chmod 755 "$base"
dir="$base/instance"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

cleanup() {
    "$dbserver" stop "$dir" >/dev/null 2>&1 || true
    rm -rf "$base"
}
trap cleanup EXIT

sql() {
    mariadb --no-defaults --socket="$sock" -uroot -N -B -e "$1"
}

# An existing folder as the default mode left it.
mkdir -m 755 "$dir"
sock=$("$dbserver" start "$dir")
check "server starts and prints its socket" test -S "$sock"
check "instance folder is tightened to 0700" test "$(stat -c %a "$dir")" = 700
check "server keeps the durable commit setting" test "$(sql 'select @@innodb_flush_log_at_trx_commit')" = 1
check "temporary tables stay in the folder of the server" test "$(sql 'select @@tmpdir')" = "$dir/tmp"

if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
    out=$(runuser -u nobody -- mariadb --no-defaults --socket="$sock" -uroot -e 'select 1' 2>&1)
    check "another account cannot connect" test $? -ne 0
    echo "       ($out)"
else
    skip "another account cannot connect: needs root to act as another account"
fi

# A start while the running server does not answer yet (as while it
# recovers: alive, no socket) waits for it.
pid=$(cat "$dir/mysqld.pid")
starts=$(grep -c "Starting MariaDB.* as process" "$dir/error.log")
kill -STOP "$pid"
mv "$sock" "$sock.away"
"$dbserver" start "$dir" >"$base/second.out" 2>&1 &
starter=$!
sleep 2
mv "$sock.away" "$sock"
kill -CONT "$pid"
wait "$starter"
status=$?
check "start waits for a server that does not answer yet" test $status -eq 0
check "the waiting start prints the socket" test "$(cat "$base/second.out")" = "$sock"
check "no second server was started on the same folder" \
    test "$(grep -c "Starting MariaDB.* as process" "$dir/error.log")" = "$starts"
check "the first server still answers" test "$(sql 'select 1')" = 1

"$dbserver" stop "$dir"

# A folder that belongs to someone else is refused.
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$dir"
    "$dbserver" start "$dir" >"$base/refused.out" 2>&1
    check "a folder of another owner is refused" test $? -ne 0
    check "the refusal says why" grep -q "cannot be made private" "$base/refused.out"
    chown root "$dir"
else
    chmod 755 "$dir"
    skip "a folder of another owner is refused: needs root"
fi

# The test server of ./test may trade durability for speed.
sock=$("$dbserver" start --fast "$dir")
check "--fast relaxes the commit setting" test "$(sql 'select @@innodb_flush_log_at_trx_commit')" = 2

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
