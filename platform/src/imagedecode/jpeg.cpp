// JPEG through libjpeg-turbo. Its errors arrive through longjmp, so the frame that calls setjmp holds only
// plain C state; the output vector lives in the caller's frame.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "imagedecode/codecs.h"

namespace plat::imagedecode {

namespace {

// A progressive stream may hold any number of scans, each costing a pass over the coefficients.
constexpr int kMaxScans = 256;

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr cinfo, const char* why) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(err->message, sizeof(err->message), "%s", why);
  std::longjmp(err->jump, 1);
}

[[noreturn]] void OnError(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Fail(cinfo, text);
}

void OnMessage(j_common_ptr, int) {}  // corrupt-data warnings: the decoder goes on as best it can

void OnProgress(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) Fail(cinfo, "too many scans");
}

std::uint16_t BigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

bool IsFrameMarker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// CMYK as Adobe writes it (inverted) or plain, to BGRA.
void CmykRowToBgra(std::uint8_t* row, int width, bool inverted) {
  for (int x = width - 1; x >= 0; x--) {
    std::uint8_t* p = row + x * 4;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>(y * k / 255);
    p[1] = static_cast<std::uint8_t>(m * k / 255);
    p[2] = static_cast<std::uint8_t>(c * k / 255);
    p[3] = 255;
  }
}

}  // namespace

bool ReadJpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  std::size_t pos = 2;  // after the start-of-image marker
  while (pos + 1 < size) {
    if (data[pos] != 0xFF) return false;
    const std::uint8_t marker = data[pos + 1];
    pos += 2;
    if (marker == 0xFF) {  // fill byte
      pos--;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // markers without a length
    if (marker == 0xD9 || marker == 0xDA || pos + 2 > size) return false;
    const std::size_t length = BigEndian16(data + pos);
    if (length < 2 || pos + length > size) return false;
    if (IsFrameMarker(marker)) {
      if (length < 7) return false;
      height = BigEndian16(data + pos + 3);
      width = BigEndian16(data + pos + 5);
      return width > 0 && height > 0;
    }
    pos += length;
  }
  return false;
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  err.mgr.emit_message = OnMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = OnProgress;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!FitsPixelCap(cinfo.image_width, cinfo.image_height)) Fail(reinterpret_cast<j_common_ptr>(&cinfo), "picture too large");
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
  if (cinfo.output_components != 4) Fail(reinterpret_cast<j_common_ptr>(&cinfo), "unexpected output layout");
  out.bgra.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.bgra.data() + stride * cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) Fail(reinterpret_cast<j_common_ptr>(&cinfo), "no more scan lines");
    if (cmyk) CmykRowToBgra(row, static_cast<int>(cinfo.output_width), cinfo.saw_Adobe_marker);
  }
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  jpeg_destroy_decompress(&cinfo);  // trailing data after the last line is of no interest
  return true;
}

}  // namespace plat::imagedecode
