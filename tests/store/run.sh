#!/usr/bin/env bash
# Runs a scenario script on a save folder in a given state, the way a player's
# machine may have it:
#   run.sh read_only_folder|in_use BUSLINE FILE.scenario [--screenshot FILE.png]
# The folder holds a save with cash from an earlier launch. As root, whom file
# permissions do not stop, the script runs the game as nobody (and exits 77,
# skipped, where nobody cannot read the game).
set -euo pipefail
state=$1 bin=$2 script=$3
shift 3
work=$(mktemp -d)
save=$work/save
cleanup() {
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$save"
printf 'store int TotalCash 250\nstore int ProfilePanel 1\nstore string PlayerName "Ana"\nexpect store TotalCash == 250\n' \
    >"$work/earlier.scenario"
"$bin" scenario --data-dir "$save" "$work/earlier.scenario" >/dev/null

run=("$bin" scenario --data-dir "$save" "$@" "$script")
case $state in
read_only_folder)
    if [ "$(id -u)" = 0 ]; then
        nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        # A checkout that nobody may read cannot show this: skipped, not failed.
        if ! "${nobody[@]}" test -x "$bin" -a -r "$script" -a -r scenes/MainMenu.json; then
            echo "run.sh: nobody cannot read the game or its scenes here; skipped"
            exit 77
        fi
        chmod 0755 "$work"
        chown -R 65534:65534 "$save"
        run=("${nobody[@]}" "${run[@]}")
    fi
    chmod 0555 "$save"
    "${run[@]}"
    ;;
in_use)
    # Another copy of the game holds the save while this one runs.
    flock --nonblock "$save/settings.db.lock" "${run[@]}"
    ;;
*)
    echo "run.sh: unknown state $state" >&2
    exit 2
    ;;
esac
