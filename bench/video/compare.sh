#!/usr/bin/env bash
# Side by side: the transcoder (one export per run) and the ffmpeg command line
# doing the same job, timed by hyperfine, then the peak memory of each from
# /usr/bin/time -v. The clip is the benchmarks' own, made once and kept.
# Usage: bench/video/compare.sh <release build dir>
set -euo pipefail
build=${1:-build-rel}
exe="$build/bench/video/qf_video_export_once"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$("$exe" --make-clip)
peer=$("$exe" --peer-command "$clip" "$work/peer.mp4")
ours="'$exe' '$clip' '$work/ours.mp4'"
hyperfine --warmup 1 --runs ${RUNS:-5} -n ffmpeg-cli "$peer" -n qf_video "$ours"
for name in peer ours; do
  cmd=${!name}
  peak=$( { /usr/bin/time -v bash -c "$cmd" >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  echo "$name peak RSS: ${peak} kB"
done
