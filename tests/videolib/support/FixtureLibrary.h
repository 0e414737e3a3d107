#pragma once

#include <string>

namespace MireluneLib {
class Decoder;
}

namespace fixtures {

// The path of a named fixture, written on first use into one folder of the test run. Names:
// "av.avi" mpeg4 160x120 25 fps 50 frames (gop 12) with mp2 stereo; "long.avi" mpeg4 300 frames (12 s, a key frame
// every 2 s); "mjpeg.avi", "mpeg1.mpg", "ffv1.mkv", "h264.mp4" 20 frames each; "raw.h264" 50 frames and "single.h264" one frame
// without a container duration; "h264-bframes.mp4" 150 frames with B-frames, a key frame every 50; "stereo.wav" 3 s; "mono.wav" 1 s;
// "surround.ac3" 5.1 2 s; "rgb24.nut" and "bgra.nut" 64x48 gradient pictures, 5 frames; "subtitle.srt";
// "gradient.avi" mpeg4 160x120 gradient pictures, 5 frames; "yuv420p-44x17.nut", "yuv422p-40x24.nut" raw block
// pictures of those sizes, 5 frames; "unknown-video.avi", "unknown-audio.avi"; "truncated.avi" the first 60 % of "av.avi"; "size-change.m4v" mpeg4
// frames 0-4 at 96x72 then frames 0-4 again at 160x120 in one elementary stream.
const std::string& fixture(const std::string& name);
std::string scratchFile(const std::string& name);
// The frame index the decoder's current picture carries (blocks pattern), -1 without a picture.
int currentIndex(MireluneLib::Decoder& d);

}  // namespace fixtures
