#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own. Every layer's headers
# are included by folder ("core/…", "updater/…"), so the include line alone tells the layer.
#   core  <  updater  <  window  <  app
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

rank() {
    case $1 in
        native) echo 0 ;; core) echo 1 ;; updater) echo 2 ;; window) echo 3 ;; app) echo 4 ;;
        *) echo -1 ;;
    esac
}

status=0
while IFS= read -r file; do
    layer=${file#"$src"/}
    layer=${layer%%/*}
    own=$(rank "$layer")
    while IFS= read -r included; do
        other=$(rank "${included%%/*}")
        if [ "$other" -gt "$own" ]; then
            echo "${file#"$src"/}: includes \"$included\" from a higher layer"
            status=1
        fi
    done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h' | sort)

[ $status -eq 0 ] && echo "layers hold: no file in $src includes upwards"
exit $status
