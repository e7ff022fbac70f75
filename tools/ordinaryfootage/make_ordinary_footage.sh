#!/bin/sh
# Makes "ordinary footage" from a synthetic recording: its two lens files re-encoded by ffmpeg as
# any other program writes H.264 (limited range, no camera metadata), beside its lens text.
#   make_ordinary_footage.sh RECORDING_DIR OUT_DIR KIND
# KIND: tv709 (limited BT.709, tagged), tv601 (limited BT.601, tagged), untagged (limited BT.601
# values, no colour tags at all).
set -eu
rec=$1
out=$2
kind=$3
case "$kind" in
tv709) filter="scale=out_range=tv:out_color_matrix=bt709"
    tags="-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709" ;;
tv601) filter="scale=out_range=tv:out_color_matrix=bt601"
    tags="-color_range tv -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m" ;;
untagged) filter="scale=out_range=tv:out_color_matrix=bt601,setparams=range=unknown:color_primaries=unknown:color_trc=unknown:colorspace=unknown"
    tags="" ;;
*) echo "unknown kind $kind" >&2; exit 2 ;;
esac
rm -rf "$out"
mkdir -p "$out"
for lens in 0 1; do
    # shellcheck disable=SC2086
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$rec/$lens.mp4" -map 0:v -map_metadata -1 \
        -vf "$filter,format=yuv420p" -c:v libx264 -preset veryfast -crf 12 $tags "$out/$lens.mp4"
done
cp "$rec/param.txt" "$out/param.txt"
