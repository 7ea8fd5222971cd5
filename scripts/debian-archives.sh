#!/usr/bin/env bash
# Prints the Debian archives that this machine's apt takes its packages from, one
# "URI SUITE COMPONENT" line each (the release, its updates and its security archive, as the
# machine has them), read from apt's own configuration: the source packages of the Windows kit
# and the fresh Debian of scripts/in-fresh-debian.sh come from the same archives, and no host
# name is written anywhere.
set -euo pipefail
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Created-By: Packages' 'Origin: Debian' | sort -u
