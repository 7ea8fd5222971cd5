#!/bin/bash
# Profiles one update of a set of small files: where the launcher's CPU time and system calls go,
# per file. Runs `bench_updater --only SET --rounds 1` twice, once sampled by perf with DWARF call
# chains and once traced by strace, and prints bench/per_file_profile.py's summary of the update
# process. Both runs are slowed by what watches them: the split is the figure, not the totals.
#
#   sudo bench/profile-install.sh BUILD_DIR [SET] [HERTZ] [KEEP_DIR]
#
# SET is a set of small files (default small-2000), HERTZ the sampling rate (250); KEEP_DIR, when
# given, keeps the recorded call chains and traces there for another look.
#
# perf samples every processor (-a) rather than the bench's threads: a per-thread sample clock
# starts afresh in each new thread, so the short-lived HTTP thread of each request would mostly
# end before its first sample and its time would go missing (seen: half of the update's CPU
# time). That needs root, which also gives the bench its own network namespace. Needs perf
# (Debian: linux-perf), strace and python3 (scripts/install-deps.sh bench).
set -euo pipefail

build=${1:?usage: bench/profile-install.sh BUILD_DIR [SET] [HERTZ] [KEEP_DIR]}
set_name=${2:-small-2000}
hertz=${3:-250}
keep=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/bench_updater"

if [[ $(id -u) != 0 ]]; then
    echo "profile-install: run it as root (perf samples every processor)" >&2
    exit 2
fi
for tool in perf strace python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "profile-install: $tool is missing (scripts/install-deps.sh bench installs it)" >&2
        exit 2
    fi
done
[[ -x $bench ]] || { echo "profile-install: no $bench (build the bench_updater target)" >&2; exit 2; }

case $set_name in
small-200) files=200 ;;
small-2000) files=2000 ;;
small-20000) files=20000 ;;
*) echo "profile-install: a set of small files is needed: small-200, small-2000 or small-20000" >&2
   exit 2 ;;
esac

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

echo "perf: $set_name at $hertz Hz" >&2
perf record -q -a -F "$hertz" --call-graph dwarf,16384 -o "$work/perf.data" -- \
    "$bench" --only "$set_name" --rounds 1 > "$work/perf-run.txt" 2>&1
perf script -i "$work/perf.data" -F comm,pid,tid,ip,sym,dso > "$work/perf.txt" 2> /dev/null
rm -f "$work/perf.data"

echo "strace: $set_name" >&2
rm -rf "$work/strace"
mkdir "$work/strace"
strace -ff -qq -o "$work/strace/t" "$bench" --only "$set_name" --rounds 1 \
    > "$work/strace-run.txt" 2>&1

python3 "$here/per_file_profile.py" "$work/perf.txt" "$work/strace" "$files" "$hertz"
