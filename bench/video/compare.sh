#!/usr/bin/env bash
# Side by side: the transcoder (one export per run) and the ffmpeg command line
# doing the same job, timed by hyperfine, then the peak memory of each from
# /usr/bin/time -v. Usage: bench/video/compare.sh <release build dir>
set -euo pipefail
build=${1:-build-rel}
exe="$build/bench/video/qf_video_export_once"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip-1080p30-20s.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=20 \
  -f lavfi -i "sine=f=440:r=48000:d=20,aformat=channel_layouts=stereo" \
  -vf noise=alls=6:allf=t -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p \
  -c:a aac -b:a 192k "$clip"
peer="ffmpeg -nostdin -v error -y -i '$clip' -vf crop=1896:1080,scale=1264:720:flags=bicubic -c:v libx264 -preset medium -profile:v main -level 3.1 -b:v 2700k -g 250 -flags +cgop -pix_fmt yuv420p -c:a aac -b:a 128k -ar 44100 -ac 2 -movflags +faststart '$work/peer.mp4'"
ours="'$exe' '$clip' '$work/ours.mp4'"
hyperfine --warmup 1 --runs ${RUNS:-5} -n ffmpeg-cli "$peer" -n qf_video "$ours"
for name in peer ours; do
  cmd=${!name}
  peak=$( { /usr/bin/time -v bash -c "$cmd" >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  echo "$name peak RSS: ${peak} kB"
done
