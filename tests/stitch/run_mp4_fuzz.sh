#!/bin/sh
# Runs the MP4/XMP/EXIF fuzz target briefly from seeds made here: ffmpeg clips (moov at the end and
# at the front, with audio) and a JPEG from the fixture writer. Usage: run_mp4_fuzz.sh <fuzzer>
set -eu
fuzzer=$1
corpus=$(pwd)/corpus
mkdir -p "$corpus"
tool="/usr/bin/python3 $ORVEX_SOURCE_DIR/tools/mp4fixture/mp4fixture.py"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x32:rate=10 -f lavfi -i sine=sample_rate=48000 \
    -frames:v 10 -t 1 -c:v libx264 -c:a aac -ac 2 "$corpus/last.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x32:rate=10 -frames:v 4 -c:v libx264 \
    -movflags +faststart "$corpus/front.mp4"
$tool jpeg "$corpus/photo.jpg" --exif model=M --exif "original=2024:01:01 00:00:00" --xmp ZuStitchParam=PE
exec "$fuzzer" -seed=1 -max_total_time=30 -rss_limit_mb=2048 -max_len=65536 "$corpus"
