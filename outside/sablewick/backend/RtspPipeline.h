// The media pipeline every viewer's stream comes from: the section's pictures pushed into an appsrc, turned the
// right way up (the section's rows run bottom-up), converted, encoded and put in RTP packets. One such pipeline
// serves all the viewers watching at the same time.
#pragma once

#include <gst/gst.h>

#include <optional>
#include <string>

#include "outside/sablewick/backend/RtspSettings.h"
#include "tools/shmread/LiveSection.h"

namespace SablewickLib {

// The name of the appsrc in the pipeline.
inline constexpr const char* kPipelineSource = "src";
// The name of its RTP payloader, as gst-rtsp-server finds its streams.
inline constexpr const char* kPipelinePayloader = "pay0";

// The encoder to use for the one asked for: Auto is H.264 when its elements are there, else JPEG. Nothing when
// an element the choice needs is missing (its name in `missing`). GStreamer must be initialised.
std::optional<RtspEncoder> ResolveEncoder(RtspEncoder wanted, std::string* missing);

// The pipeline's description for gst_rtsp_media_factory_set_launch.
std::string LaunchDescription(RtspEncoder encoder, int framesPerSecond);

// The caps of a picture as the section holds it: 24-bit BGR or 32-bit BGRx rows padded to 4 bytes, which is
// also GStreamer's own stride for these formats.
GstCaps* PictureCaps(const shmread::Picture& picture, int framesPerSecond);

// A buffer that takes over the picture's rows without copying them.
GstBuffer* PictureBuffer(shmread::Picture&& picture, int framesPerSecond);

}  // namespace SablewickLib
