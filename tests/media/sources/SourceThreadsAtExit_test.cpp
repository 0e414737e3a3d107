// Sources whose thread an owner may leave running past its stop wait: the program can end while such a thread
// works, and nothing it touches may be freed under it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "media/sources/UICaptureScreen.h"
#include "media/sources/UIFileVideo.h"
#include "plat/testing.h"
#include "support/EndWhileBusy.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;
using testsupport::ExpectCleanEndWhileBusy;
using testsupport::RequireInRun;

namespace {

// Keeps the thread's work going past the last moment the caller looked at it, so that the end of the process
// meets it at work.
void LetItWork() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

TEST(SourceThreadsAtExit, ScreenCaptureReadsTheDesktop) {
  ExpectCleanEndWhileBusy([] {
    plat::testing::UseHeadless();
    plat::testing::SetScreenSize(640, 480);
    plat::testing::SetDesktopPixels(640, 480, std::vector<uint32_t>(640 * 480, 0xFF336699u));
    // Never stopped: as a source whose owner's wait ran out.
    static auto* source = new UICaptureScreen(TYPE_SCREEN_FULL);
    source->SetFrameRate(1000);
    RequireInRun(source->vcCaptureVideo(HWND{}) == 0, "the capture starts");
    while (!source->sgGrabData()) std::this_thread::yield();
    LetItWork();
  });
}

TEST(SourceThreadsAtExit, VideoFileReadsAhead) {
  ExpectCleanEndWhileBusy([] {
    static auto* source = new UIFileVideo;
    {
      testsupport::TempDir dir;  // gone before the end: the decoder keeps its file open
      fixtures::MediaSpec media;
      media.path = dir.File("clip.avi");
      media.video.present = true;
      media.video.width = 640;
      media.video.height = 360;
      media.video.frames = 50;
      RequireInRun(fixtures::writeMedia(media).empty(), "the clip is written");
      RequireInRun(source->vcCaptureVideo(media.path.data()) == 0, "the clip opens");
    }
    source->PlayVideo();
    // Each grab takes a picture read ahead, and the thread decodes the next ones.
    for (int i = 0; i < 20; ++i) {
      source->sgGrabData();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    source->sgGrabData();
  });
}

}  // namespace
