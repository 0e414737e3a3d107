// The kinds of media a source delivers. The values are part of the library's interface and of the main
// window's calls; 7 and 8 are not used.
#pragma once

namespace SkyvaneLib {

enum EEnumTypeMedia {
  TYPE_MEDIA_NONE = 0,
  TYPE_MEDIA_HARDWARE = 1,        // video from a capture device
  TYPE_MEDIA_SCREEN = 2,          // screen capture
  TYPE_MEDIA_ROBOT = 3,           // telepresence robot (video and/or audio)
  TYPE_MEDIA_IMAGE = 4,           // still image file
  TYPE_MEDIA_VIDEO = 5,           // video file (with its sound track)
  TYPE_MEDIA_BANK = 6,            // colour bank
  TYPE_MEDIA_HARDWARE_AUDIO = 9,  // sound from a capture device
  TYPE_MEDIA_AUDIO = 10,          // audio file
  TYPE_MEDIA_LOGO = 11,           // logo overlay
};

static_assert(sizeof(EEnumTypeMedia) == 4, "passed as a 32-bit integer");

}  // namespace SkyvaneLib
