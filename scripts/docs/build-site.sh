#!/usr/bin/env bash
# Builds the guides (docs/, mkdocs.yml) into build/site with MkDocs in strict
# mode, then checks every link and anchor of the result and the spacing of
# the Chinese guides.
#   build-site.sh [SITE_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
site=${1:-$root/build/site}
cd "$root"
rm -rf "$site"
# Debian's mkdocs, on Debian's Python whatever python3 is first on PATH.
/usr/bin/python3 -m mkdocs build --strict --quiet --config-file mkdocs.yml --site-dir "$site"
/usr/bin/python3 scripts/docs/check_site.py "$site"
# Chinese beside Latin text or code always with a space between; the check
# itself must catch a code span against Chinese.
/usr/bin/python3 scripts/docs/check_spacing.py docs/zh-CN/*.md
unspaced=$(mktemp --suffix=.md)
trap 'rm -f "$unspaced"' EXIT
printf '库是`libvelkdecompose1`，见[reader_busy](x.md)。\n' >"$unspaced"
if /usr/bin/python3 scripts/docs/check_spacing.py "$unspaced" >/dev/null 2>&1; then
    echo "build-site: check_spacing.py passed Chinese without its spaces" >&2
    exit 1
fi
