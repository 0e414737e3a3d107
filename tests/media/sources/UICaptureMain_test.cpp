/*
 * Checks the base capture interface through each source class, and the header check
 * GrabImageBytes. The first test builds every source unstarted and compares its media kind, file
 * name, size and rates with the values each class gives before starting, with every audio getter
 * at zero. The second hands GrabImageBytes made-up info headers with a grab length. It expects the
 * image byte count, or 0 when the header and the length disagree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "media/sources/UIBankImage.h"
#include "media/sources/UICaptureDevice.h"
#include "media/sources/UICaptureScreen.h"
#include "media/sources/UIFileImage.h"
#include "media/sources/UIFileVideo.h"

using namespace SkyvaneLib;

namespace {

// Every source before it is started answers the defaults of the interface for what it does not offer.
TEST(CaptureMain, EachSourceClassAnswersItsKindAndTheDefaults) {
  struct Case {
    const char* what;
    std::function<UICaptureMain*()> make;
    EEnumTypeMedia kind;
    // nullptr expects GetFileName to return a null pointer; an empty string expects an empty name.
    const char* fileName;
    int width, height;
    double frameRate;
  };
  const Case cases[] = {
      {"colour bank", [] { return new UIBankImage(); }, TYPE_MEDIA_BANK, nullptr, 0, 0, 0.0},
      {"image file", [] { return new UIFileImage("photo.jpg", 800, 600); }, TYPE_MEDIA_IMAGE, "photo.jpg", 800, 600, 0.5},
      {"image file without a path", [] { return new UIFileImage(nullptr, 1, 2); }, TYPE_MEDIA_IMAGE, "", 1, 2, 0.5},
      {"screen", [] { return new UICaptureScreen(TYPE_SCREEN_FULL); }, TYPE_MEDIA_SCREEN, nullptr, 0, 0, 15.0},
      {"capture device", [] { return new UICaptureDevice(); }, TYPE_MEDIA_HARDWARE, nullptr, 0, 0, 0.0},
      {"video file", [] { return new UIFileVideo(); }, TYPE_MEDIA_VIDEO, "", 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<UICaptureMain> s(c.make());
    EXPECT_EQ(s->TypeMedia(), c.kind);
    EXPECT_EQ(s->sgGrabData(), nullptr);  // the bank and the image file are never grabbed
    EXPECT_EQ(s->sgGrabDataLength(), 0u);
    if (c.fileName) EXPECT_STREQ(s->GetFileName(), c.fileName);
    else EXPECT_EQ(s->GetFileName(), nullptr);
    EXPECT_EQ(s->GetWidth(), c.width);
    EXPECT_EQ(s->GetHeight(), c.height);
    EXPECT_EQ(s->GetFrameRate(), c.frameRate);
    EXPECT_EQ(s->GetSampleRate(), 0);
    EXPECT_EQ(s->GetBitRate(), 0);
    EXPECT_EQ(s->GetChannelNumber(), 0);
    EXPECT_EQ(s->GetBitsPerSample(), 0);
    EXPECT_EQ(s->sgGrabDataAudio(), nullptr);
    EXPECT_EQ(s->sgDataAudioSize(), 0u);
  }
  UIBankImage bank;
  // The bank starts from either overload, a window handle or a null pointer, and answers 0 for
  // both.
  EXPECT_EQ(bank.vcCaptureVideo(HWND{}), 0);
  EXPECT_EQ(bank.vcCaptureVideo(static_cast<void*>(nullptr)), 0);
  EXPECT_EQ(bank.sgGetSampleGrabberInfoHeader(), nullptr);
}

TEST(CaptureMain, AGrabIsUsedOnlyWhenTheHeaderFitsTheImage) {
  struct Case {
    const char* what;
    LONG width, height;
    WORD bits;
    DWORD sizeImage;
    // length is the whole grab, headers included; expected is the image byte count, or 0 for a
    // refused grab.
    unsigned long length;
    unsigned long expected;
  };
  // Three pixels of 24 bits take 9 bytes, padded to 12 per row, so 2 rows take 24 bytes and the
  // grab 54 + 24 = 78. The unpadded 18 is refused, as is 921653, one byte short of 921654, and
  // 65536 x 65536, whose product overflows 32 bits.
  const Case cases[] = {
      {"24-bit VGA", 640, 480, 24, 921600, 921654, 921600},
      {"32-bit, top-down", 4, -2, 32, 32, 86, 32},
      {"rows padded to 4 bytes", 3, 2, 24, 24, 78, 24},
      {"image size larger than the grab", 640, 480, 24, 921600, 921653, 0},
      {"image size smaller than the rows", 640, 480, 24, 921599, 921654, 0},
      {"unpadded rows", 3, 2, 24, 18, 72, 0},
      {"no image size", 640, 480, 24, 0, 921654, 0},
      {"grab shorter than its headers", 1, 1, 32, 4, 10, 0},
      {"zero width", 0, 480, 24, 0, 54, 0},
      {"width times height overflowing 32 bits", 65536, 65536, 32, 0xFFFFFFFF, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = c.bits;
    h.biSizeImage = c.sizeImage;
    EXPECT_EQ(GrabImageBytes(&h, c.length), c.expected) << c.what;
  }
  // No header means no image.
  EXPECT_EQ(GrabImageBytes(nullptr, 100), 0u);
}

}  // namespace
