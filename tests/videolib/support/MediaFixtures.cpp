/*
 * Writes test media with FFmpeg's encoding and muxing libraries, then reads back the frame index
 * and sound that tests check. writeMedia opens an output context and adds up to one video and one
 * audio encoder stream. It writes the header, then alternately draws pictures or sine samples in
 * presentation-time order, passes each through the encoder and the interleaving muxer, flushes
 * both encoders and writes the trailer. Block-pattern pictures carry their index in a 4x3 grid,
 * which indexFromLuma and indexFromBottomUpBGRA sample back at the block centres. The other
 * helpers cut, join or alter finished files, and collect the decoder's audio so tests can line it
 * up with played sound.
 */
#include "videolib/support/MediaFixtures.h"
#include "videolib/Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace fixtures {

namespace {
// The block grid has 4 columns and 3 rows, giving 12 bits. Bit 0 is top-left, and bits run left to
// right, then downward, so indices up to 4095 can be drawn.
const int kCols = 4, kRows = 3;

// Holds everything writeMedia allocates for one file, so each early return frees both codec
// contexts and closes the file. The streams vs and as belong to oc and go with it.
struct Output {
  AVFormatContext* oc = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  ~Output() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (oc) {
      // pb is set only once avio_open has succeeded, so an output that failed before opening has
      // nothing to close.
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }
};

// Sends one frame, or null to flush, then drains every packet the encoder has ready. Each packet
// is rescaled from the codec's time base to the stream's and muxed. A write failure is remembered
// while draining continues, but a send failure returns at once.
bool writePackets(Output& out, AVCodecContext* c, AVStream* s, AVFrame* frame) {
  if (avcodec_send_frame(c, frame) < 0) return false;
  AVPacket* p = av_packet_alloc();
  bool ok = true;
  while (avcodec_receive_packet(c, p) == 0) {
    av_packet_rescale_ts(p, c->time_base, s->time_base);
    p->stream_index = s->index;
    if (av_interleaved_write_frame(out.oc, p) < 0) ok = false;
  }
  av_packet_free(&p);
  return ok;
}

// Fills the source picture for frame index: the gradient goes into the RGB24 frame and the block
// pattern into the YUV420P frame. Only the frame that writeMedia allocated for the spec's pattern
// is written.
void drawFrame(const VideoSpec& v, int index, AVFrame* yuv, AVFrame* rgb) {
  if (v.pattern == Pattern::Gradient) {
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) gradientRGB(x, y, index, rgb->data[0] + y * rgb->linesize[0] + x * 3);
    return;
  }
  // Blocks measure width/4 by height/3, and std::min folds leftover pixels into the last column or
  // row. Example: height 17 gives bh 5, so rows 15 and 16 give 17/5-style row 3, clamped to row 2.
  int bw = v.width / kCols, bh = v.height / kRows;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      int bit = std::min(y / bh, kRows - 1) * kCols + std::min(x / bw, kCols - 1);
      // A set bit paints its block luma 235 and a clear bit paints it 16. Index 5 (binary 101)
      // therefore lights blocks 0 and 2 of the top row.
      yuv->data[0][y * yuv->linesize[0] + x] = ((index >> bit) & 1) ? 235 : 16;
    }
  // The 4:2:0 chroma planes are half size, rounded up. 128 is neutral chroma, so the blocks stay
  // black and white.
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < (v.height + 1) / 2; ++y) std::memset(yuv->data[p] + y * yuv->linesize[p], 128, (v.width + 1) / 2);
}

// Creates the video stream and opens its encoder from the spec, returning an empty text or what
// failed. The stream's time base is read again by writePackets at packet time, after the header is
// written.
std::string addVideo(Output& out, const VideoSpec& v) {
  const AVCodec* codec = avcodec_find_encoder_by_name(v.codec.c_str());
  if (!codec) return "no encoder " + v.codec;
  out.vs = avformat_new_stream(out.oc, nullptr);
  out.video = avcodec_alloc_context3(codec);
  AVCodecContext* c = out.video;
  c->width = v.width;
  c->height = v.height;
  c->time_base = AVRational{1, v.fps};
  c->framerate = AVRational{v.fps, 1};
  c->gop_size = v.gop;
  c->max_b_frames = v.bFrames;
  c->bit_rate = 400000;
  c->thread_count = 1;
  // A pixelFormat of -1 takes the encoder's first listed format, or yuv420p when the encoder lists
  // none.
  c->pix_fmt = v.pixelFormat >= 0 ? static_cast<AVPixelFormat>(v.pixelFormat)
                                  : (codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P);
  if (out.oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (codec->id == AV_CODEC_ID_MJPEG) c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  // The ultrafast preset keeps H.264 encoding of fixtures quick.
  if (codec->id == AV_CODEC_ID_H264) av_opt_set(c->priv_data, "preset", "ultrafast", 0);
  if (avcodec_open2(c, codec, nullptr) < 0) return "cannot open " + v.codec;
  avcodec_parameters_from_context(out.vs->codecpar, c);
  out.vs->time_base = c->time_base;
  out.vs->avg_frame_rate = out.vs->r_frame_rate = c->framerate;
  return "";
}

// Creates the audio stream the same way. The time base is one sample, so audio pts count samples.
std::string addAudio(Output& out, const AudioSpec& a) {
  const AVCodec* codec = avcodec_find_encoder_by_name(a.codec.c_str());
  if (!codec) return "no encoder " + a.codec;
  out.as = avformat_new_stream(out.oc, nullptr);
  out.audio = avcodec_alloc_context3(codec);
  AVCodecContext* c = out.audio;
  c->sample_rate = a.rate;
  av_channel_layout_default(&c->ch_layout, a.channels);
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->bit_rate = a.channels > 2 ? 384000 : 128000;
  c->time_base = AVRational{1, a.rate};
  if (out.oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) return "cannot open " + a.codec;
  avcodec_parameters_from_context(out.as->codecpar, c);
  out.as->time_base = c->time_base;
  return "";
}

// One sine per channel, 440 Hz times the channel number, at half scale.
void fillAudio(AVFrame* f, int64_t first) {
  int channels = f->ch_layout.nb_channels;
  for (int i = 0; i < f->nb_samples; ++i)
    for (int ch = 0; ch < channels; ++ch) {
      // The phase uses the absolute sample number first + i, so consecutive chunks join without a
      // jump. At half scale, channel 1 plays 880 Hz.
      double v = 0.5 * std::sin(2 * M_PI * 440.0 * (ch + 1) * (first + i) / f->sample_rate);
      switch (f->format) {
        // Packed formats interleave channels in data[0], while planar ones give each channel its
        // own plane. Any other sample format is left unwritten.
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(f->data[0])[i * channels + ch] = int16_t(v * 32767); break;
        case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(f->data[ch])[i] = int16_t(v * 32767); break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(f->data[0])[i * channels + ch] = float(v); break;
        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(f->data[ch])[i] = float(v); break;
        case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(f->data[ch])[i] = int32_t(v * 2147483647.0); break;
        default: break;
      }
    }
}
}  // namespace

// The uint8_t casts wrap each channel modulo 256. Example: pixel 10,2 of frame 3 is 73, 31, 116.
void gradientRGB(int x, int y, int frame, uint8_t rgb[3]) {
  rgb[0] = uint8_t(x * 7 + frame);
  rgb[1] = uint8_t(y * 13 + 5);
  rgb[2] = uint8_t(x + y * 3 + 100);
}

// Both streams are added before avio_open and the header, because writing the header needs every
// stream's parameters.
std::string writeMedia(const MediaSpec& media) {
  Output out;
  // An empty format lets the library guess from the path's extension.
  if (avformat_alloc_output_context2(&out.oc, nullptr, media.format.empty() ? nullptr : media.format.c_str(),
                                     media.path.c_str()) < 0)
    return "no format for " + media.path;
  std::string error;
  if (media.video.present && !(error = addVideo(out, media.video)).empty()) return error;
  if (media.audio.present && !(error = addAudio(out, media.audio)).empty()) return error;
  if (avio_open(&out.oc->pb, media.path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot create " + media.path;
  if (avformat_write_header(out.oc, nullptr) < 0) return "cannot write header";

  // vf is what the encoder receives, in its pixel format. yuv or rgb is the drawn source, which
  // sws converts with point sampling at the same size.
  AVFrame* vf = av_frame_alloc();
  AVFrame* yuv = av_frame_alloc();
  AVFrame* rgb = av_frame_alloc();
  AVFrame* af = av_frame_alloc();
  SwsContext* sws = nullptr;
  int64_t videoDone = 0, audioDone = 0;
  // Total audio in samples, truncated: 2.0 s at 44100 Hz gives 88200.
  int64_t audioTotal = media.audio.present ? int64_t(media.audio.seconds * media.audio.rate) : 0;
  int64_t videoTotal = media.video.present ? media.video.frames : 0;
  if (media.video.present) {
    const VideoSpec& v = media.video;
    vf->format = out.video->pix_fmt;
    vf->width = v.width;
    vf->height = v.height;
    av_frame_get_buffer(vf, 0);
    AVFrame* src = v.pattern == Pattern::Gradient ? rgb : yuv;
    src->format = v.pattern == Pattern::Gradient ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
    src->width = v.width;
    src->height = v.height;
    av_frame_get_buffer(src, 0);
    sws = sws_getContext(v.width, v.height, AVPixelFormat(src->format), v.width, v.height, out.video->pix_fmt,
                         SWS_POINT, nullptr, nullptr, nullptr);
  }
  int chunk = 1152;
  if (media.audio.present) {
    // frame_size is the encoder's fixed sample count per frame. When it is 0 the encoder takes any
    // count, and 1024 samples go per chunk.
    chunk = out.audio->frame_size > 0 ? out.audio->frame_size : 1024;
    af->format = out.audio->sample_fmt;
    af->sample_rate = media.audio.rate;
    av_channel_layout_copy(&af->ch_layout, &out.audio->ch_layout);
    af->nb_samples = chunk;
    av_frame_get_buffer(af, 0);
  }
  bool ok = true;
  while (ok && (videoDone < videoTotal || audioDone < audioTotal)) {
    // Interleave by time: whichever stream is behind writes next.
    double vt = videoDone < videoTotal ? double(videoDone) / media.video.fps : 1e18;
    // A finished stream gets 1e18, so the other always goes next. Example: at 25 fps and
    // 1152-sample chunks of 44100 Hz, the order is video 0, audio 0, audio 1 (0.026 s), video 1
    // (0.04 s), then audio 2 (0.052 s).
    double at = audioDone < audioTotal ? double(audioDone) / media.audio.rate : 1e18;
    if (vt <= at) {
      AVFrame* src = media.video.pattern == Pattern::Gradient ? rgb : yuv;
      // The frame must be writable before it is overwritten, in case the encoder still shares its
      // buffer.
      av_frame_make_writable(vf);
      drawFrame(media.video, int(videoDone), yuv, rgb);
      sws_scale(sws, src->data, src->linesize, 0, media.video.height, vf->data, vf->linesize);
      vf->pts = videoDone++;
      ok = writePackets(out, out.video, out.vs, vf);
    } else {
      av_frame_make_writable(af);
      // The last chunk shrinks to what remains. An encoder with a fixed frame size that rejects a
      // short last frame gets a full chunk instead, with the sine continuing. Example: 88200
      // samples give 76 chunks of 1152 and then 648, padded to 1152.
      af->nb_samples = int(std::min<int64_t>(chunk, audioTotal - audioDone));
      if (af->nb_samples < chunk && !(out.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) &&
          out.audio->frame_size > 0)
        af->nb_samples = chunk;
      fillAudio(af, audioDone);
      af->pts = audioDone;
      audioDone += af->nb_samples;
      ok = writePackets(out, out.audio, out.as, af);
    }
  }
  // Flushing with null drains delayed packets. It runs even after a failure, and `&& ok` keeps an
  // earlier failure.
  if (out.video) ok = writePackets(out, out.video, out.vs, nullptr) && ok;
  if (out.audio) ok = writePackets(out, out.audio, out.as, nullptr) && ok;
  if (av_write_trailer(out.oc) < 0) ok = false;
  sws_freeContext(sws);
  av_frame_free(&vf);
  av_frame_free(&yuv);
  av_frame_free(&rgb);
  av_frame_free(&af);
  return ok ? "" : "encoding failed";
}

// Reads the luma at each block's centre, and a value above 128 sets that bit, so lossy smearing
// near edges does not matter. Example: at 160x120, blocks are 40x40 and bit 5 is sampled at 60,60.
int indexFromLuma(const uint8_t* luma, int width, int height, int linesize) {
  int bw = width / kCols, bh = height / kRows, index = 0;
  for (int bit = 0; bit < kCols * kRows; ++bit) {
    int x = (bit % kCols) * bw + bw / 2, y = (bit / kCols) * bh + bh / 2;
    if (luma[y * linesize + x] > 128) index |= 1 << bit;
  }
  return index;
}

// Samples the same centres, but rows are stored bottom first, so row y sits at height-1-y. The
// green byte stands in for brightness, since black and white blocks have equal channels.
int indexFromBottomUpBGRA(const uint8_t* bgra, int width, int height) {
  int bw = width / kCols, bh = height / kRows, index = 0;
  for (int bit = 0; bit < kCols * kRows; ++bit) {
    int x = (bit % kCols) * bw + bw / 2, y = (bit / kCols) * bh + bh / 2;
    const uint8_t* p = bgra + (size_t(height - 1 - y) * width + x) * 4;
    if (p[1] > 128) index |= 1 << bit;
  }
  return index;
}

bool truncateCopy(const std::string& from, const std::string& to, long bytes) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing source reads as empty, so the copy fails unless bytes is 0.
  if (long(data.size()) < bytes) return false;
  std::ofstream out(to, std::ios::binary);
  out.write(data.data(), bytes);
  return bool(out);
}

// Appends each part after the previous one. A missing part stops with false, leaving the parts
// already written in the target.
bool concatenate(const std::vector<std::string>& parts, const std::string& to) {
  std::ofstream out(to, std::ios::binary);
  for (const std::string& part : parts) {
    std::ifstream in(part, std::ios::binary);
    if (!in) return false;
    out << in.rdbuf();
  }
  return bool(out);
}

// Reads the whole file and replaces every occurrence of the 4-byte videoTag with XXXX. For audio
// it changes the two bytes that follow the id and size of the first "strf" after the first "auds";
// in AVI, that is where an audio format tag sits. The result is written back at the same length.
// It returns false when a requested video tag or audio header is not found.
bool spoilAviCodecs(const std::string& path, bool video, bool audio, const std::string& videoTag) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t found = 0;
  if (video) {
    for (size_t i = data.find(videoTag); i != std::string::npos; i = data.find(videoTag, i + 4)) {
      data.replace(i, 4, "XXXX");
      ++found;
    }
    if (!found) return false;
  }
  if (audio) {
    size_t a = data.find("auds");
    size_t s = a == std::string::npos ? a : data.find("strf", a);
    if (s == std::string::npos) return false;
    data[s + 8] = 0x77;
    data[s + 9] = 0x77;
  }
  f.seekp(0);
  f.write(data.data(), std::streamsize(data.size()));
  return bool(f);
}

// Appends the bytes of every audio frame until nextAudioFrame stops returning OkCode. An open
// failure gives an empty vector, and each returned buffer goes to free after copying.
std::vector<uint8_t> decodedSound(const std::string& path) {
  MireluneLib::Decoder decoder(path.c_str());
  std::vector<uint8_t> all;
  if (decoder.open() != MireluneLib::OkCode) return all;
  while (decoder.nextAudioFrame(true) == MireluneLib::OkCode) {
    int16_t* samples = decoder.getAudioSamples();
    const int bytes = decoder.getAudioSamplesSize();
    if (samples) all.insert(all.end(), reinterpret_cast<uint8_t*>(samples), reinterpret_cast<uint8_t*>(samples) + bytes);
    std::free(samples);
  }
  return all;
}

// Counts the leading zero bytes of each vector, and their difference is the offset. Example:
// played silent for 400 bytes and decoded for 100 gives 300. When decoded starts later, the result
// is 0.
size_t soundStart(const std::vector<uint8_t>& played, const std::vector<uint8_t>& decoded) {
  const auto sound = [](const std::vector<uint8_t>& v) {
    return static_cast<size_t>(std::find_if(v.begin(), v.end(), [](uint8_t b) { return b != 0; }) - v.begin());
  };
  const size_t p = sound(played), d = sound(decoded);
  return p >= d ? p - d : 0;
}

}  // namespace fixtures
