#!/usr/bin/env bash
# A shift, then a new launch of the game on the same save folder.
#   restart.sh BUSLINE FIRST.scenario SECOND.scenario
set -euo pipefail
bin=$1 first=$2 second=$3
save=$(mktemp -d)
trap 'rm -rf "$save"' EXIT
"$bin" scenario --data-dir "$save" "$first"
"$bin" scenario --data-dir "$save" "$second"
