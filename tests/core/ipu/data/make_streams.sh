#!/bin/sh
# Makes the small intra-coded MPEG streams of the IPU picture tests and the
# decoder's own pictures of them (planar 4:2:0, 8 bits). Needs ffmpeg; run
# it from this folder. Not part of the build: the outputs are committed.
set -eu
size=48x32
source="testsrc2=size=$size:rate=25"

make() {
	name=$1; shift
	ffmpeg -v error -y -f lavfi -i "$source" -frames:v 1 -g 1 "$@" -f rawvideo "$name.m2v"
	ffmpeg -v error -y -i "$name.m2v" -f rawvideo -pix_fmt yuv420p "$name.yuv"
}

# MPEG-2, table zero, zig-zag scan, linear quantiser, 8-bit DC.
make mpeg2_plain -c:v mpeg2video -qscale:v 3
# MPEG-2, table one, alternate scan, non-linear quantiser, 10-bit DC, small steps.
make mpeg2_vlc1 -c:v mpeg2video -qscale:v 2 -intra_vlc 1 -alternate_scan 1 -non_linear_quant 1 -qmax 28 -dc 10
# MPEG-1 with fine quantisation, so that escapes and long codes occur.
make mpeg1_fine -c:v mpeg1video -qscale:v 1
