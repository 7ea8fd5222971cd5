#!/usr/bin/env bash
# Runs a command in a folder emptied first, so that no earlier run's files can make it pass.
#   run_in_empty_folder.sh FOLDER COMMAND [ARGUMENT...]
set -euo pipefail
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
exec "$@"
