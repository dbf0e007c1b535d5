#!/bin/bash
# Runs DOS commands in a headless DOSBox 0.74 and leaves the files they wrote in
# a folder.
#   dosbox-run.sh [-t SECONDS] [-c CYCLES] DIR COMMAND...
# DIR is mounted as C: (the caller copies the programs and inputs into it); each
# COMMAND is one line of the [autoexec] section. DOSBox always runs under timeout;
# the exit status is DOSBox's, 124 when the timeout ended it.
set -u
secs=20
cycles=max
while getopts "t:c:" o; do
    case $o in
        t) secs=$OPTARG ;;
        c) cycles=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-t secs] [-c cycles] DIR COMMAND..." >&2; exit 2; }
dir=$(cd "$1" && pwd) || exit 2
shift

. "$(dirname "$0")/dosbox-conf.sh"
conf=$(mktemp /tmp/lvdosbox.XXXXXX.conf)
trap 'rm -f "$conf"' EXIT
{
    dosbox_conf auto "$cycles" "$dir" "$@"
    echo exit
} >"$conf"

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
timeout -k 5 "$secs" dosbox -conf "$conf" -noconsole >"$dir/dosbox.log" 2>&1
exit $?
