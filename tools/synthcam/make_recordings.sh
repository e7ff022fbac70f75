#!/bin/sh
# Makes the synthetic recording folders every media test reads, once: a folder is made again only
# when it is missing or older than the camera program and the fixture writers it uses.
#   make_recordings.sh ORVEX_SYNTHCAM OUT_ROOT
set -eu
synthcam=$1
root=$2
tools=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root"

# name, then the recording options of that variant
make_one() {
    name=$1
    shift
    dir="$root/$name"
    stamp="$dir/recording.json"
    if [ -f "$stamp" ] && [ "$stamp" -nt "$synthcam" ] && [ "$stamp" -nt "$tools/motionlog/write_motion_log.py" ] &&
        [ "$stamp" -nt "$tools/mp4fixture/mp4fixture.py" ] && [ "$stamp" -nt "$0" ]; then
        return 0
    fi
    rm -rf "$dir"
    "$synthcam" recording --out-dir "$dir" --tools "$tools" "$@"
}

# H.264, 48 kHz stereo AAC, lens 1 16 ms late, a 512-wide preview.
make_one h264 &
# HEVC Main 10 without sound, lens 1 three frames late, a preview wider than 1024.
make_one hevc --codec hevc --audio none --lens1-delay-us 100000 --preview-width 1280 &
wait
# 44.1 kHz mono AAC and the narrowest preview.
make_one mono --audio aac44m --preview-width 320 &
# QuickTime lens files with 16-bit PCM sound.
make_one pcm --container mov --audio pcm &
wait
for name in h264 hevc mono pcm; do
    [ -f "$root/$name/recording.json" ] || { echo "recording $name was not made" >&2; exit 1; }
done
