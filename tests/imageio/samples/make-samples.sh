#!/usr/bin/env bash
# Remakes the sample pictures beside this script (run by hand; the files are
# checked in, so the tests need none of these tools). Needs ImageMagick
# (convert), libjpeg-turbo-progs (cjpeg, jpegtran) and libtiff-tools (tiffcp).
# The source is ImageMagick's built-in photograph "rose:", 70 x 46 pixels.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert rose: -depth 8 rose.ppm

# JPEG, written by other programs than the tests' own writer.
cjpeg -quality 90 rose.ppm > baseline.jpg
cjpeg -quality 90 -progressive rose.ppm > progressive.jpg
# A restart marker after every row of blocks.
cjpeg -quality 90 -restart 1 rose.ppm > restart.jpg
# Zero bytes before the end marker and between two header segments, as some
# cameras pad their files: libjpeg warns of extraneous data, the picture is whole.
size=$(stat -c %s baseline.jpg)
{
    head -c 20 baseline.jpg             # start marker and the JFIF segment
    printf '\0\0\0\0'
    tail -c +21 baseline.jpg | head -c $((size - 22))
    printf '\0\0\0\0\0\0\0\0'
    printf '\377\331'
} > extraneous.jpg
# Inverted CMYK with an Adobe marker, as ImageMagick writes it.
convert rose.ppm -colorspace CMYK -quality 90 cmyk.jpg
# The baseline file made progressive by jpegtran, with restart markers.
jpegtran -progressive -restart 1 baseline.jpg > transcoded.jpg
# Sequential, one scan for each component.
printf '0;\n1;\n2;\n' > "$work/scans.txt"
cjpeg -quality 90 -scans "$work/scans.txt" rose.ppm > component-scans.jpg

# TIFF: strips, tiles and the usual compressions, all lossless.
convert rose.ppm -compress none "$work/plain.tif"
tiffcp -c none -r 8 "$work/plain.tif" strips.tif
tiffcp -c lzw:2 -r 16 "$work/plain.tif" lzw.tif
tiffcp -c zip:2 -r 46 "$work/plain.tif" deflate.tif
tiffcp -c packbits -r 4 "$work/plain.tif" packbits.tif
tiffcp -c lzw -t -w 16 -l 16 "$work/plain.tif" tiles.tif
tiffcp -c zip -p separate -r 8 "$work/plain.tif" planes.tif
convert rose.ppm -depth 16 -compress zip rgb16.tif
