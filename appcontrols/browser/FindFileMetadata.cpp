// A file's metadata: its size, the picture size of an image read from its header, and what the video file
// library reports of a video or an audio file.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "appcontrols/browser/DecoderCodeNames.h"
#include "appcontrols/browser/FindFile.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/imagekit.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {

namespace {

using MireluneLib::Decoder;

// The size comes from stat on the UTF-8 path; anything over INT_MAX is clamped, so a file of
// 3,000,000,000 bytes reads as 2147483647.
void ReadSize(const std::string& onDisk, Metadata& data) {
  struct stat st;
  if (stat(onDisk.c_str(), &st) == 0) {
    data.size = st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
    return;
  }
  // errno is copied first, since the trace calls that follow may change it.
  const int error = errno;
  UITraceFunc trace("Decode FILE Problem getting information");
  if (error == ENOENT)
    UITraceFunc::__Trace("File not found.");
  else if (error == EINVAL)
    UITraceFunc::__Trace("Invalid parameter to _stat.");
  else
    UITraceFunc::__Trace("Unexpected error in _stat.");
}

// Only the extension counts, compared in lower case, so "Photo.JPEG" maps to the JPG format; a
// path without a dot is compared whole.
uint32_t ImageFormatOf(const CStdString& path) {
  const char* dot = std::strrchr(path.GetData(), '.');
  std::string extension = dot != nullptr ? dot + 1 : path.GetData();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "bmp") return CXIMAGE_FORMAT_BMP;
  if (extension == "png") return CXIMAGE_FORMAT_PNG;
  if (extension == "jpg" || extension == "jpeg") return CXIMAGE_FORMAT_JPG;
  if (extension == "gif") return CXIMAGE_FORMAT_GIF;
  return CXIMAGE_FORMAT_UNKNOWN;
}

// The header tells the size; the picture itself is not decoded.
void ReadImage(const CStdString& path, Metadata& data) {
  // An unknown extension leaves valid at 0; a known one stays valid even when the probe fails,
  // with width and height still 0.
  if (ImageFormatOf(path) == CXIMAGE_FORMAT_UNKNOWN) return;
  data.valid = 1;
  uint32_t type = 0;
  int width = 0, height = 0;
  if (plat::CxImage::ProbeFile(path.GetData(), type, width, height)) {
    data.width = width;
    data.height = height;
  }
}

void ReadVideo(const std::string& onDisk, Metadata& data) {
  data.valid = 1;
  // The decoder is opened on the UTF-8 path the file system uses, not on the CP1252 list path.
  auto decoder = std::make_unique<Decoder>(onDisk.c_str());
  // A file that opens but has no video stream counts as unread, with valid set back to 0.
  if (MireluneLib::isOk(decoder->open()) && decoder->isVideoPresent()) {
    data.width = static_cast<int>(decoder->getWidth());
    data.height = static_cast<int>(decoder->getHeight());
    data.duration = decoder->getDurationSeconds();
  } else {
    data.valid = 0;
  }
  // close runs whether or not open succeeded.
  decoder->close();
}

void ReadAudio(const CStdString& path, const std::string& onDisk, Metadata& data) {
  UITraceFunc trace("Decode FILE_AUDIO");
  UITraceFunc::TraceLine("File : ", path);
  data.valid = 1;
  auto decoder = std::make_unique<Decoder>(onDisk.c_str());
  // The result code is kept so a failure can be traced by name.
  const MireluneLib::ReturnCode code = decoder->open();
  if (!MireluneLib::isOk(code)) {
    UITraceFunc::TraceLine("Decoder Error : ", ReturnCodeName(code));
    data.valid = 0;
  } else if (decoder->isAudioPresent()) {
    data.sample_rate = static_cast<int>(decoder->getAudioSampleRate());
    data.bit_rate = static_cast<int>(decoder->getAudioBitRate());
    data.channels = static_cast<int>(decoder->getAudioChannelNumber());
    data.duration = decoder->getDurationSeconds();
  } else {
    data.valid = 0;
    UITraceFunc::__Trace("isAudioPresent Ko ");
  }
  decoder->close();
}

}  // namespace

Metadata CFindFile::GetInfoMetadata(EEnumTypeOnglet kind, int index) const {
  Metadata data;
  // A bad index throws std::out_of_range, as in GetFile; a null entry returns all zeros.
  const CStdString* stored = m_aFiles.at(static_cast<size_t>(index));
  if (stored == nullptr) return data;
  const CStdString& path = *stored;
  // The file system spells names in UTF-8; the list in CP1252.
  const std::string onDisk = plat::Cp1252ToUtf8(path.GetData());
  // The size is read for every kind before dispatch, so a kind without a reader still gets its
  // size while valid stays 0.
  ReadSize(onDisk, data);
  switch (kind) {
    case FILE_IMAGE: ReadImage(path, data); break;
    case FILE_VIDEO: ReadVideo(onDisk, data); break;
    case FILE_AUDIO: ReadAudio(path, onDisk, data); break;
    // Automate files and any other kind get no reader and keep their zero fields.
    default: break;
  }
  return data;
}

}  // namespace SkyvaneLib
