#!/usr/bin/env bash
# The README's sample of `velk-serve --check-config`, made from a real run
# on the files of samples/config/, so that it shows what the program
# prints now:
#
#   scripts/check-config-sample.sh [VELK_SERVE]          prints the sample
#   scripts/check-config-sample.sh --check FILE [VELK_SERVE]
#                                                        exit 1, with the
#       difference, when FILE's sample (between the lines
#       "<!-- check-config sample -->" and "<!-- end of check-config
#       sample -->") is not what the program prints
#
# VELK_SERVE defaults to the release build's, build/release/bin/velk-serve.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=
if [[ ${1-} == --check ]]; then
    check=$2
    shift 2
fi
serve=${1:-$root/build/release/bin/velk-serve}
[[ -x $serve ]] || { echo "check-config-sample: no $serve (build the release preset)" >&2; exit 2; }

sample() {
    local args
    echo '```'
    for args in "counter.toml" "good.toml --reader-port 1003"; do
        echo "\$ velk-serve --check-config $args"
        # A computer's own default file and state folder stay out of it.
        # shellcheck disable=SC2086
        (cd "$root/samples/config" &&
            env -i PATH=/usr/bin:/bin HOME=/nonexistent VELK_SERVE_DEFAULT_CONFIG=/nonexistent/velk-serve.toml \
                "$serve" --check-config $args 2>&1) || true
    done
    echo '```'
}

if [[ -z $check ]]; then
    sample
    exit 0
fi
in_file=$(sed -n '/^<!-- check-config sample -->$/,/^<!-- end of check-config sample -->$/p' "$check" |
    sed '1d;$d')
[[ -n $in_file ]] || { echo "check-config-sample: $check has no check-config sample" >&2; exit 1; }
if ! diff <(echo "$in_file") <(sample); then
    echo "check-config-sample: the sample in $check is not what velk-serve prints now;" \
        "bash scripts/check-config-sample.sh prints it" >&2
    exit 1
fi
echo "check-config-sample: $check shows what velk-serve --check-config prints"
