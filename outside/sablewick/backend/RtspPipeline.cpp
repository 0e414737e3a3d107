/*
 * Checks which GStreamer element factories are installed, picks the encoder from them, and builds
 * the pipeline's launch text, then the caps and buffers each picture is pushed with.
 * ResolveEncoder must run first, because its answer decides which encoder branch LaunchDescription
 * writes. PictureCaps and PictureBuffer are called for every picture, with the same frame rate the
 * description was built with.
 */
#include "outside/sablewick/backend/RtspPipeline.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "outside/sablewick/backend/GstOwners.h"

namespace SablewickLib {
namespace {

// Stops at the first name with no factory and writes that name to missing when it is given. An
// empty list counts as present.
bool Present(std::initializer_list<const char*> elements, std::string* missing) {
  for (const char* name : elements) {
    GstOwned<GstElementFactory> factory(gst_element_factory_find(name));
    if (!factory) {
      if (missing) *missing = name;
      return false;
    }
  }
  return true;
}

constexpr std::initializer_list<const char*> kCommon = {"appsrc", "videoflip", "videoconvert"};
constexpr std::initializer_list<const char*> kH264 = {"x264enc", "rtph264pay"};
constexpr std::initializer_list<const char*> kJpeg = {"jpegenc", "rtpjpegpay"};

}  // namespace

std::optional<RtspEncoder> ResolveEncoder(RtspEncoder wanted, std::string* missing) {
  // The shared elements are checked first, so a missing appsrc or videoconvert is reported
  // whatever encoder was asked for.
  if (!Present(kCommon, missing)) return std::nullopt;
  switch (wanted) {
    case RtspEncoder::H264:
      if (Present(kH264, missing)) return RtspEncoder::H264;
      return std::nullopt;
    case RtspEncoder::Jpeg:
      if (Present(kJpeg, missing)) return RtspEncoder::Jpeg;
      return std::nullopt;
    case RtspEncoder::Auto:
      // Auto probes H.264 without missing, so only a JPEG shortfall is reported. With no x264enc
      // but jpegenc present, the answer is Jpeg and missing is left untouched.
      if (Present(kH264, nullptr)) return RtspEncoder::H264;
      if (Present(kJpeg, missing)) return RtspEncoder::Jpeg;
      return std::nullopt;
  }
  // Reached only for a value outside the enum's three cases.
  return std::nullopt;
}

std::string LaunchDescription(RtspEncoder encoder, int framesPerSecond) {
  const std::string fps = std::to_string(framesPerSecond);
  // A live source keeps only the newest pictures: a slow encoder drops old ones rather than falling behind.
  std::string d = std::string("( appsrc name=") + kPipelineSource +
                  " is-live=true format=time do-timestamp=true max-buffers=2 leaky-type=downstream"
                  " ! videoflip video-direction=vert ! videoconvert";
  if (encoder == RtspEncoder::Jpeg) {
    // JPEG decoders take full-range (0-255) BT.601 colours.
    d += " ! video/x-raw,format=I420,colorimetry=(string)1:4:0:0 ! jpegenc quality=85 ! rtpjpegpay name=pay0 pt=26";
  } else {
    // A key frame every second, with its parameter sets, lets a viewer that joins a running stream start.
    d += " ! video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=" + fps +
         " ! rtph264pay name=pay0 pt=96 config-interval=-1";
  }
  return d + " )";
}

GstCaps* PictureCaps(const shmread::Picture& picture, int framesPerSecond) {
  // A bitCount of 32 gives BGRx, and any other depth is described as BGR.
  return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, picture.bitCount == 32 ? "BGRx" : "BGR", "width",
                             G_TYPE_INT, picture.width, "height", G_TYPE_INT, picture.height, "framerate",
                             GST_TYPE_FRACTION, framesPerSecond, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                             nullptr);
}

GstBuffer* PictureBuffer(shmread::Picture&& picture, int framesPerSecond) {
  // The rows move to the heap so that the buffer owns them without a copy. The destroy callback
  // frees them when the last reference goes, which comes after Push's per-pipeline refs are
  // dropped.
  auto* rows = new std::vector<uint8_t>(std::move(picture.pixels));
  GstBuffer* buffer =
      gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, rows->data(), rows->size(), 0, rows->size(), rows,
                                  [](gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); });
  // The duration is an integer division: at 25 fps it is GST_SECOND / 25, which is 40 ms.
  GST_BUFFER_DURATION(buffer) = GST_SECOND / framesPerSecond;
  return buffer;
}

}  // namespace SablewickLib
