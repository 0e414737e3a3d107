// The media tab kind shared by the file browser, the media lists and the user actions.
#pragma once

namespace SkyvaneLib {

enum EEnumTypeOnglet {
  NONE_TYPE = 0,
  AUTOMATE = 1,
  DEVICE_VIDEO = 2,
  CAPTURE_SCREEN = 3,
  LIVE_ROBOT = 4,
  FILE_IMAGE = 5,
  FILE_VIDEO = 6,
  BLANK_IMAGE = 7,
  CAPTION_TEXT = 8,
  CAPTION_DATE_TIME = 9,
  DEVICE_AUDIO = 10,
  FILE_AUDIO = 11,
  MIXER_AUDIO = 12,
};

}  // namespace SkyvaneLib
