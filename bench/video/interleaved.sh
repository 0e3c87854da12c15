#!/usr/bin/env bash
# Alternates the two commands of compare.sh run by run, so that a busy
# machine's changing load falls on both alike; prints each run and the medians.
# Usage: bench/video/interleaved.sh <release build dir> [clip] [runs]
# (the clip defaults to the benchmarks' own, made once and kept).
set -euo pipefail
build=$1
exe="$build/bench/video/qf_video_export_once"
clip=${2:-$("$exe" --make-clip)}
runs=${3:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peerCommand=$("$exe" --peer-command "$clip" "$work/peer.mp4")
peer=() ours=()
for ((i = 0; i < runs; i++)); do
  s=$(date +%s.%N)
  bash -c "$peerCommand"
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
