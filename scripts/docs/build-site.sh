#!/usr/bin/env bash
# Builds the guides (docs/, mkdocs.yml) into build/site with MkDocs in strict
# mode, then checks every link and anchor of the result.
#   build-site.sh [SITE_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
site=${1:-$root/build/site}
cd "$root"
rm -rf "$site"
# Debian's mkdocs, on Debian's Python whatever python3 is first on PATH.
/usr/bin/python3 -m mkdocs build --strict --quiet --config-file mkdocs.yml --site-dir "$site"
/usr/bin/python3 scripts/docs/check_site.py "$site"
