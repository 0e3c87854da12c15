#!/usr/bin/env bash
# Alternates the two commands of compare.sh run by run, so that a busy
# machine's changing load falls on both alike; prints each run and the medians.
# Usage: bench/video/interleaved.sh <release build dir> <clip> [runs]
set -euo pipefail
build=$1 clip=$2 runs=${3:-6}
exe="$build/bench/video/qf_video_export_once"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peer=() ours=()
for ((i = 0; i < runs; i++)); do
  s=$(date +%s.%N)
  ffmpeg -nostdin -v error -y -i "$clip" -vf crop=1896:1080,scale=1264:720:flags=bicubic -c:v libx264 \
    -preset medium -profile:v main -level 3.1 -b:v 2700k -g 250 -flags +cgop -pix_fmt yuv420p \
    -c:a aac -b:a 128k -ar 44100 -ac 2 -movflags +faststart "$work/peer.mp4"
  m=$(date +%s.%N)
  rm -f "$work/ours.mp4"
  "$exe" "$clip" "$work/ours.mp4"
  e=$(date +%s.%N)
  peer+=("$(awk -v a="$s" -v b="$m" 'BEGIN {printf "%.3f", b - a}')")
  ours+=("$(awk -v a="$m" -v b="$e" 'BEGIN {printf "%.3f", b - a}')")
  echo "run $i: ffmpeg ${peer[-1]} s, qf_video ${ours[-1]} s"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mp=$(median "${peer[@]}") mo=$(median "${ours[@]}")
echo "median: ffmpeg $mp s, qf_video $mo s, ratio $(awk -v a="$mo" -v b="$mp" 'BEGIN {printf "%.3f", a / b}')"
