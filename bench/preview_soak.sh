#!/usr/bin/env bash
# B5: the live mixer's soak on two cores (see bench/preview_soak_main.cpp), with an MP3 soundtrack playing, then
# the ffmpeg program doing the same work on the same two cores in the same run: the main picture decoded and
# scaled into the 400x300 control at the output's proportions, the 640x480 camera scaled into the inset, the two
# text lines, the date and the logo drawn over it, the result scaled to the output size and turned into bottom-up
# 24-bit rows, 25 a second, with the soundtrack decoded beside it. Prints both CPU shares and their ratio.
# TESSALY_SOAK_SECONDS shortens it; TESSALY_SOAK_OUTPUT (default 1280x720) and TESSALY_SOAK_SOURCE (default
# 1920x1080) choose the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${PREVIEW_SOAK_BIN:-build/bench/bench/preview_soak}
if [ ! -x "$bin" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build build/bench --target preview_soak
fi
seconds=${TESSALY_SOAK_SECONDS:-30}
output=${TESSALY_SOAK_OUTPUT:-1280x720}
source=${TESSALY_SOAK_SOURCE:-1920x1080}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -v error -y -f lavfi -i "testsrc2=size=$source:rate=25" -t $((seconds + 5)) -c:v mpeg4 -q:v 4 "$dir/main.avi"
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100" -t $((seconds + 5)) -ac 2 -c:a libmp3lame \
  -b:a 128k "$dir/soundtrack.mp3"
cores=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then cores=(taskset -c 0,1); fi
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
TESSALY_SOUND=null "${cores[@]}" "$bin" --seconds "$seconds" --video "$dir/main.avi" --sound "$dir/soundtrack.mp3" \
  --output "$output" | tee "$dir/soak.txt"

# The same picture by ffmpeg: the composition is the control's largest rectangle of the output's proportions.
ow=${output%x*}
oh=${output#*x}
read -r cw ch < <(awk -v ow="$ow" -v oh="$oh" 'BEGIN {
  w = 400; h = 300
  if (ow * h >= oh * w) { ch = int((2 * w * oh + ow) / (2 * ow)); cw = w } else { cw = int((2 * h * ow + oh) / (2 * oh)); ch = h }
  print cw, ch }')
read -r mw mh < <(awk -v sw="${source%x*}" -v sh="${source#*x}" -v w="$cw" -v h="$ch" 'BEGIN {
  if (sw * h >= sh * w) print w, int((2 * w * sh + sw) / (2 * sw)); else print int((2 * h * sw + sh) / (2 * sh)), h }')
iw=$((cw / 2))
ih=$((ch / 2))
read -r pw ph < <(awk -v w="$iw" -v h="$ih" 'BEGIN {
  if (640 * h >= 480 * w) print w, int((2 * w * 480 + 640) / 1280); else print int((2 * h * 640 + 480) / 960), h }')
font=$(fc-match -f '%{file}' "Times New Roman:bold")
logo=skin/TessalyRes/logo.png
text="drawtext=fontfile=$font:fontsize=24:box=1:boxcolor=0x63B9E9:boxborderw=4:x=4:y=4:text='Soak \\: 30 s en direct',"
text+="drawtext=fontfile=$font:fontsize=24:x=4:y=28:text='1280x720 + 640x480',"
text+="drawtext=fontfile=$font:fontsize=24:box=1:boxcolor=0x63B9E9:boxborderw=4:x=4:y=4:fontcolor=0xFFFF96:"
text+="text='%{localtime\\:%d/%m/%Y %H\\\\\\:%M\\\\\\:%S}'"
graph="[0:v]scale=$mw:$mh:flags=area,format=bgra,pad=$cw:$ch:(ow-iw)/2:(oh-ih)/2[main];"
graph+="[1:v]scale=$pw:$ph:flags=area,format=bgra,pad=$iw:$ih:(ow-iw)/2:(oh-ih)/2[inset];"
graph+="[2:v]scale=150:60[logo];"
graph+="[main][inset]overlay=0:0:eof_action=repeat[pip];[pip][logo]overlay=W-150:H-60,$text,"
graph+="scale=$ow:$oh:flags=bilinear,vflip,format=bgr24,fps=25[out]"
"${cores[@]}" ffmpeg -nostdin -v info -benchmark -re -t "$seconds" -i "$dir/main.avi" \
  -re -f lavfi -i "testsrc2=size=640x480:rate=30" -i "$logo" -re -i "$dir/soundtrack.mp3" \
  -filter_complex "$graph" -map "[out]" -t "$seconds" -f rawvideo -y /dev/null -map 3:a -t "$seconds" -f null - \
  2>"$dir/ffmpeg.txt" || { cat "$dir/ffmpeg.txt"; exit 1; }
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
frames=$(tr '\r' '\n' <"$dir/ffmpeg.txt" | grep -o 'frame= *[0-9]*' | tail -1 | tr -dc '0-9')
awk -v soak="$(sed -n 's/.*CPU \([0-9.]*\) % of one core.*/\1/p' "$dir/soak.txt")" -v frames="$frames" '
  /bench: utime=/ {
    for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] + 0 }
    share = (v["utime"] + v["stime"]) / v["rtime"] * 100
    printf "ffmpeg, the same picture in the same run: %.2f pictures per second, CPU %.1f %% of one core\n", \
      frames / v["rtime"], share
    printf "CPU of the mixer against ffmpeg: %.2fx\n", soak / share
  }' "$dir/ffmpeg.txt"
