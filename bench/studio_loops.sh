#!/usr/bin/env bash
# Loop points of the running studio measured from outside (studio_loops): ramp clips of 1 s (a brighter picture
# each frame, a steady tone with a beep at the start) in mp4 with and without B-frames, avi, ogg, wmv and mkv, an
# mp4 of variable rate (the pictures at 0, 31, 80, 111 ... 960 ms on a 1 ms time base, so r_frame_rate 1000/1, the
# last packet 1 ms long, the sound 1 s), and a PCM sound file, each played with "Boucle" on. On a private Xvfb display, a private PulseAudio whose null sink's
# monitor parec records (the studio plays through ALSA's default, which reaches it), and a private /dev/shm (the
# live section of this run only), all stopped at the end. TESSALY_LOOPS_SECONDS sets each clip's play (22 s);
# BUILD names the build folder (build/bench); TESSALY_LOOPS_CLIPS keeps only the clips named (e.g. "ramp-vfr.mp4",
# space-separated; "sound" for the sound file). TESSALY_LOOPS_GONE=1 measures instead a failed play while the mp4
# loops (studio_loops --gone): the longest time without a new picture from the click on a deleted clip's row to
# 10 s after it, the loads in the trace, the boxes, and whether the page still reaches the clip on air.
# TESSALY_LOOPS_AFTER_STOP=N measures instead N plays of a clip with "Lecture" 0.2 s to 3 s after "Stop"
# (studio_loops --after-stop; bench/studio_play_after_stop.sh's TESSALY_PLAYS_STARTS=1 runs it).
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
. bench/studio_env.sh
build=${BUILD:-build/bench}
build_bench "$build" "$build/bench/studio_loops" studio_loops Tessaly
bin=$(cd "$build/bin" && pwd)
if [ ! -f "$bin/deployment.ini" ]; then install -m 600 deployment.ini.example "$bin/deployment.ini"; fi

own_namespaces STUDIO_LOOPS_INSIDE "$script" "$@"

seconds=${TESSALY_LOOPS_SECONDS:-22}
work=$(mktemp -d)
pulse_pid=
xvfb_pid=
cleanup() {
  stop_pid "$pulse_pid"
  stop_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

if [ -n "${TESSALY_LOOPS_AFTER_STOP:-}" ]; then
  # "Lecture" after "Stop" (studio_loops --after-stop): a 1280x720 H.264 clip whose first picture is white, then grey
  # pictures (a ramp through each second) with a white flash and a beep at each second over a tone.
  # TESSALY_PLAYS_RATE sets its pictures a second (25; a flash lasts 40 ms or more, so the 25 published a second
  # show it, and the first picture alone is white in the first second); TESSALY_PLAYS_EXPOSE=1 exposes the
  # studio's window at each click (studio_loops --expose).
  r=${TESSALY_PLAYS_RATE:-25}
  flash=$(( (r + 24) / 25 ))
  ff -f lavfi \
    -i "color=c=black:s=320x180:r=$r:d=10,geq=lum='if(eq(N\,0)+gte(N\,$r)*lt(mod(N\,$r)\,$flash)\,235\,60+100*mod(N\,$r)/$r)':cb=128:cr=128,scale=1280:720" \
    -f lavfi -i "aevalsrc='0.1*sin(2*PI*220*t)+if(lt(mod(t\,1)\,0.1)\,0.6*sin(2*PI*1000*t)\,0)':s=44100:d=10" \
    -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/Début.mp4"
  start_xvfb "$work/display"
  start_pulse "$work"
  TESSALY_SOUND=alsa "$build/bench/studio_loops" --program "$bin" --monitor bench.monitor \
    --after-stop "$TESSALY_LOOPS_AFTER_STOP" ${TESSALY_PLAYS_EXPOSE:+--expose} --video "$work/Début.mp4"
  exit
fi

# Levels 24 to 216: every picture's grey differs from the next one's on air.
ramp="color=c=black:s=320x180:r=25:d=1,geq=lum='24+8*N':cb=128:cr=128"
tone="aevalsrc='0.15*sin(2*PI*220*t)+if(lt(t\,0.1)\,0.6*sin(2*PI*1000*t)\,0)':s=44100:d=1"
clip() { ff -f lavfi -i "$ramp" -f lavfi -i "$tone" -ac 2 "$@"; }
clip -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/ramp-bframes.mp4"
clip -c:v libx264 -bf 0 -pix_fmt yuv420p -c:a aac "$work/ramp-no-bframes.mp4"
clip -c:v mpeg4 -c:a libmp3lame "$work/ramp.avi"
clip -c:v libtheora -q:v 7 -c:a libvorbis "$work/ramp.ogg"
clip -c:v wmv2 -c:a wmav2 "$work/ramp.wmv"
clip -c:v libx264 -pix_fmt yuv420p -c:a flac "$work/ramp.mkv"
clip -vf "settb=1/1000,setpts='40*N-9*mod(N,2)'" -fps_mode vfr -enc_time_base:v 1/1000 -c:v libx264 -bf 0 \
  -pix_fmt yuv420p -bsf:v setts=pts=PTS:dts=DTS:duration=1 -c:a aac -video_track_timescale 1000 "$work/ramp-vfr.mp4"
echo "ramp-vfr.mp4: r_frame_rate, then the last picture's time and length (ms):" \
  "$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$work/ramp-vfr.mp4")," \
  "$(ffprobe -v error -select_streams v -show_entries packet=pts,duration -of csv=p=0 "$work/ramp-vfr.mp4" | tail -1)"
sound="$work/Noël – fin.wav"
ff -f lavfi -i "$tone" -ac 2 -c:a pcm_s16le "$sound"

if [ -n "${TESSALY_LOOPS_GONE:-}" ]; then
  # A failed play while a clip loops: a copy of the clip listed beside it, deleted from disk once listed, played by
  # its row's own button (studio_loops --gone), on the null sound device.
  cp "$work/ramp-bframes.mp4" "$work/à supprimer.mp4"
  start_xvfb "$work/display"
  TESSALY_SOUND=null "$build/bench/studio_loops" --program "$bin" --video "$work/ramp-bframes.mp4" \
    --gone "$work/à supprimer.mp4"
  exit
fi

videos=()
for name in ramp-bframes.mp4 ramp-no-bframes.mp4 ramp.avi ramp.ogg ramp.wmv ramp.mkv ramp-vfr.mp4; do
  case " ${TESSALY_LOOPS_CLIPS:-$name} " in *" $name "*) videos+=(--video "$work/$name") ;; esac
done
sounds=()
case " ${TESSALY_LOOPS_CLIPS:-sound} " in *" sound "*) sounds=(--sound "$sound") ;; esac

start_xvfb "$work/display"
start_pulse "$work"

TESSALY_SOUND=alsa "$build/bench/studio_loops" --program "$bin" --seconds "$seconds" --monitor bench.monitor \
  "${videos[@]}" "${sounds[@]}"
