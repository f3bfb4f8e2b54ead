# The checks of the test scripts, sourced by them: each prints one line in
# the form of the Qt tests and is counted.
passed=0
failed=0
skipped=0

check() { # name, then the command that must succeed
    local name=$1
    shift
    if "$@"; then
        echo "PASS   : $name"
        passed=$((passed + 1))
    else
        echo "FAIL!  : $name"
        failed=$((failed + 1))
    fi
}

skip() {
    echo "SKIP   : $1"
    skipped=$((skipped + 1))
}
