#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own, or lies in a folder
# that is no layer named here. Every layer's headers are included by folder ("core/…",
# "updater/…"), so the include line alone tells the layer.
#   native  <  core  <  updater  <  window  <  app
# native: files by UTF-8 path, plain C++ without Qt; core: constants, manifest model, path,
# digest and signature rules, the bzip2 decoder; updater: the update engine (Qt Network, never
# Widgets); window: the form, the frameless window and the launcher window; app: main, the
# deployment settings and the single-instance guard.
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
    if [ "$own" -lt 0 ]; then
        # A new folder must be given its place here before anything can be said of its includes.
        echo "${file#"$src"/}: \"$layer\" is no layer named in $(basename "$0")"
        status=1
        continue
    fi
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
