#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Media files written at test time with FFmpeg's libraries. Pictures carry their frame index as a grid of large
// black and white blocks (12 bits, robust to lossy codecs) or, for exact checks, a known colour pattern.
namespace fixtures {

enum class Pattern { Blocks, Gradient };

struct VideoSpec {
  bool present = false;
  std::string codec = "mpeg4";
  int width = 160;
  int height = 120;
  int fps = 25;
  int frames = 50;
  int gop = 12;
  int bFrames = 0;
  int pixelFormat = -1;  // the encoder's first format when -1
  Pattern pattern = Pattern::Blocks;
};

struct AudioSpec {
  bool present = false;
  std::string codec = "mp2";
  int rate = 44100;
  int channels = 2;
  double seconds = 2.0;
};

struct MediaSpec {
  std::string path;
  std::string format;  // guessed from the name when empty
  VideoSpec video;
  AudioSpec audio;
};

// Writes the file; returns an empty text on success, else what failed.
std::string writeMedia(const MediaSpec& media);

// The frame index carried by a picture's luminance plane (top row first).
int indexFromLuma(const uint8_t* luma, int width, int height, int linesize);
// The same from a bottom-up 32-bit BGRA picture.
int indexFromBottomUpBGRA(const uint8_t* bgra, int width, int height);
// The exact colour of the gradient pattern at a pixel of a frame.
void gradientRGB(int x, int y, int frame, uint8_t rgb[3]);

// Keeps the first `bytes` bytes of a file under a new name.
bool truncateCopy(const std::string& from, const std::string& to, long bytes);
// Writes the files' bytes one after the other into a new file.
bool concatenate(const std::vector<std::string>& parts, const std::string& to);
// Rewrites the codec tags of an AVI file to ones no decoder knows.
bool spoilAviCodecs(const std::string& path, bool video, bool audio, const std::string& videoTag);

// Every sample block the video library decodes from a file's sound, one after the other.
std::vector<uint8_t> decodedSound(const std::string& path);
// Where the decoded sound starts in what a device played: both line up at their first non-zero byte.
size_t soundStart(const std::vector<uint8_t>& played, const std::vector<uint8_t>& decoded);

}  // namespace fixtures
