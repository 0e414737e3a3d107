// The read-ahead against a reader of numbered pictures 40 ms apart: which picture each grab gets, when the owner
// seeks, the end, and stopping while the thread decodes.
#include "media/sources/PictureReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace SkyvaneLib;
using MireluneLib::OkCode;
using MireluneLib::ReturnCode;
using MireluneLib::VideoEndError;

namespace {

constexpr int kPeriod = 40;

// Set once, from whichever thread lets the reader go.
struct Signal {
  void Set() {
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_all();
  }
  bool IsSet() {
    std::lock_guard<std::mutex> lock(m);
    return done;
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return done; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

// Pictures 0 .. count-1 at index x period ms (40 unless given), 8x4 pixels whose first pixel holds the index. Seek
// lands as the decoder does: on the first picture whose period holds the time. A test may hold the thread inside
// Next.
class NumberedPictures : public PictureReader {
 public:
  explicit NumberedPictures(int count, std::shared_ptr<Signal> released = nullptr, int period = kPeriod)
      : count_(count), period_(period), released_(std::move(released)) {}
  ~NumberedPictures() override {
    if (released_) released_->Set();
  }

  ReturnCode Next() override {
    std::unique_lock<std::mutex> lock(m_);
    ++nexts_;
    inNext_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    inNext_ = false;
    if (index_ + 1 >= count_) return VideoEndError;
    ++index_;
    return OkCode;
  }
  ReturnCode Seek(int64_t ms) override {
    std::lock_guard<std::mutex> lock(m_);
    ++seeks_;
    int i = 0;
    while (i < count_ && ms - i * period_ >= period_) ++i;
    if (i >= count_) return VideoEndError;
    index_ = i;
    return OkCode;
  }
  int64_t Time() override {
    const int i = Index();
    return times_.empty() ? i * period_ : times_[static_cast<size_t>(i)];
  }
  // Pictures at these times instead (as many as the count), for reads in order only.
  void SetTimes(std::vector<int64_t> times) { times_ = std::move(times); }
  int Width() override { return Index() == oversized_ ? 4097 : 8; }
  int Height() override { return Index() == oversized_ ? 4096 : 4; }
  bool Convert(unsigned char* pixels) override {
    const uint32_t index = static_cast<uint32_t>(Index());
    std::memcpy(pixels, &index, 4);
    return true;
  }
  // That picture claims more pixels than any image the program decodes (a stream grown mid-way).
  void Oversize(int index) { oversized_ = index; }

  void Hold(bool held) {
    std::lock_guard<std::mutex> lock(m_);
    held_ = held;
    changed_.notify_all();
  }
  void WaitInsideNext() {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [this] { return inNext_; });
  }
  int Seeks() {
    std::lock_guard<std::mutex> lock(m_);
    return seeks_;
  }
  void WaitForNexts(int count) {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return nexts_ >= count; });
  }

 private:
  int Index() {
    std::lock_guard<std::mutex> lock(m_);
    return index_;
  }

  const int count_;
  const int period_;
  std::shared_ptr<Signal> released_;
  std::mutex m_;
  std::condition_variable changed_;
  int index_ = 0;
  int nexts_ = 0;
  int seeks_ = 0;
  bool held_ = false;
  bool inNext_ = false;
  std::atomic<int> oversized_{-1};
  std::vector<int64_t> times_;
};

// The picture index a grab at `ms` shows, -1 for no picture; the result code in *code.
int Grab(PictureReadAhead& ahead, int64_t ms, ReturnCode* code = nullptr) {
  const BmpImage* image = nullptr;
  const ReturnCode r = ahead.PictureAt(ms, &image);
  if (code) *code = r;
  if (r != OkCode || !image) return -1;
  EXPECT_EQ(std::memcmp(image->Data(), "BM", 2), 0);
  EXPECT_EQ(image->Header().biWidth, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(image->Pixels()) % 64, 0u);
  uint32_t index = 0;
  std::memcpy(&index, image->Pixels(), 4);
  return static_cast<int>(index);
}

TEST(PictureReadAhead, GrabsOnePeriodApartTakeEveryPictureInOrderWithoutSeeking) {
  auto reader = std::make_shared<NumberedPictures>(100);
  PictureReadAhead ahead(reader, kPeriod, 100 * kPeriod);
  ASSERT_TRUE(ahead.Start());
  EXPECT_EQ(Grab(ahead, 0), 0);
  EXPECT_EQ(Grab(ahead, 39), 0);  // within the first picture's period
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(Grab(ahead, i * kPeriod + 5), i);
  EXPECT_EQ(ahead.CurrentTime(), 20 * kPeriod);
  EXPECT_EQ(reader->Seeks(), 0);
  // Jittered grabs as the preview's ticks give them, one picture each.
  const int at[] = {845, 883, 921, 962, 1001};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Grab(ahead, at[i]), 21 + i);
  EXPECT_EQ(reader->Seeks(), 0);
}

// The thread reads two pictures ahead by itself, and after a grab took one, reads on a little later.
TEST(PictureReadAhead, PicturesAreReadAheadWithoutAGrabAskingForThem) {
  auto reader = std::make_shared<NumberedPictures>(100);
  PictureReadAhead ahead(reader, kPeriod, 100 * kPeriod);
  ASSERT_TRUE(ahead.Start());
  reader->WaitForNexts(2);
  EXPECT_EQ(Grab(ahead, 45), 1);
  reader->WaitForNexts(3);
  EXPECT_EQ(Grab(ahead, 85), 2);
  EXPECT_EQ(Grab(ahead, 125), 3);
  EXPECT_EQ(reader->Seeks(), 0);
}

// Pictures 30 ms apart grabbed every 40 ms: every fourth grab passes one picture over, still without a seek.
TEST(PictureReadAhead, GrabsSlowerThanThePicturesPassPicturesOverWithoutSeeking) {
  auto reader = std::make_shared<NumberedPictures>(100, nullptr, 30);
  PictureReadAhead ahead(reader, 30, 100 * 30);
  ASSERT_TRUE(ahead.Start());
  const int expected[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12};
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Grab(ahead, i * 40), expected[i]) << "grab at " << i * 40;
  EXPECT_EQ(reader->Seeks(), 0);
}

// Pictures that come irregularly, as from a still scene whose repeated pictures the encoder left out: each stays
// until the next one's time, which is never shown early.
TEST(PictureReadAhead, APictureComesNoEarlierThanItsTime) {
  auto reader = std::make_shared<NumberedPictures>(7);
  reader->SetTimes({0, 40, 520, 1000, 1040, 1520, 2000});
  PictureReadAhead ahead(reader, kPeriod, 2040);
  ASSERT_TRUE(ahead.Start());
  const struct {
    int64_t ms;
    int picture;
  } grabs[] = {{0, 0},    {45, 1},    {100, 1},   {480, 1},   {525, 2},   {600, 2},
               {960, 2},  {1000, 3},  {1045, 4},  {1500, 4},  {1530, 5},  {2010, 6}};
  for (const auto& g : grabs) EXPECT_EQ(Grab(ahead, g.ms), g.picture) << "grab at " << g.ms;
  EXPECT_EQ(reader->Seeks(), 0);
}

// A clip of variable rate whose nominal period is 1 ms (pictures at 0, 31, 80, 111 ... 960 ms, its play ending at
// 1,000 ms): each picture holds until the next one's time and the last until the play ends, at the preview's pace,
// at an uneven one, and for a grab late past the pictures read ahead (read on, no seek).
TEST(PictureReadAhead, VariableRatePicturesHoldUntilTheNextAndTheLastUntilTheEnd) {
  const auto timeOf = [](int n) { return 40 * n - 9 * (n % 2); };
  std::vector<int64_t> times;
  for (int n = 0; n < 25; ++n) times.push_back(timeOf(n));
  const std::vector<int> paces[] = {{10}, {16, 17}, {10, 10, 90}, {7, 45}};
  for (const std::vector<int>& steps : paces) {
    SCOPED_TRACE(steps.size() > 1 ? steps.back() : steps.front());
    auto reader = std::make_shared<NumberedPictures>(25);
    reader->SetTimes(times);
    PictureReadAhead ahead(reader, 1.0, 1000);
    ASSERT_TRUE(ahead.Start());
    int ms = 0;
    for (size_t k = 0; ms < 1000; ms += steps[k++ % steps.size()]) {
      int expected = 0;
      while (expected < 24 && timeOf(expected + 1) <= ms) ++expected;
      ASSERT_EQ(Grab(ahead, ms), expected) << "grab at " << ms;
    }
    ReturnCode code = OkCode;
    EXPECT_EQ(Grab(ahead, ms, &code), -1);
    EXPECT_EQ(code, VideoEndError);
    EXPECT_EQ(reader->Seeks(), 0);
  }
}

TEST(PictureReadAhead, AGrabPastTheNextPictureSeeksThenReadingGoesOnFromThere) {
  auto reader = std::make_shared<NumberedPictures>(100);
  PictureReadAhead ahead(reader, kPeriod, 100 * kPeriod);
  ASSERT_TRUE(ahead.Start());
  EXPECT_EQ(Grab(ahead, 0), 0);
  EXPECT_EQ(Grab(ahead, 400), 10);
  EXPECT_EQ(reader->Seeks(), 1);
  EXPECT_EQ(Grab(ahead, 440), 11);
  EXPECT_EQ(reader->Seeks(), 1);
  EXPECT_EQ(Grab(ahead, 100), 2);  // back: the decoder seeks as well
  EXPECT_EQ(reader->Seeks(), 2);
  EXPECT_EQ(Grab(ahead, 120), 3);
}

TEST(PictureReadAhead, TheEndStaysAndPastTheDurationIsTheEnd) {
  auto reader = std::make_shared<NumberedPictures>(3);  // 0, 40 and 80 ms, a file of 120 ms
  PictureReadAhead ahead(reader, kPeriod, 3 * kPeriod);
  ASSERT_TRUE(ahead.Start());
  EXPECT_EQ(Grab(ahead, 80), 2);
  ReturnCode code = OkCode;
  EXPECT_EQ(Grab(ahead, 120, &code), -1);
  EXPECT_EQ(code, VideoEndError);
  EXPECT_EQ(Grab(ahead, 120, &code), -1);
  EXPECT_EQ(code, VideoEndError);
  EXPECT_EQ(Grab(ahead, 121, &code), -1);
  EXPECT_EQ(code, VideoEndError);
  EXPECT_EQ(ahead.CurrentTime(), 80);  // the last picture stays the current one
}

// A picture beyond the image cap is never converted: no picture for its period, the next one shows again.
TEST(PictureReadAhead, APictureBeyondTheImageCapGivesNoPicture) {
  auto reader = std::make_shared<NumberedPictures>(4);
  reader->Oversize(1);
  PictureReadAhead ahead(reader, kPeriod, 4 * kPeriod);
  ASSERT_TRUE(ahead.Start());
  EXPECT_EQ(Grab(ahead, 0), 0);
  ReturnCode code = VideoEndError;
  EXPECT_EQ(Grab(ahead, 45, &code), -1);
  EXPECT_EQ(code, OkCode);
  EXPECT_EQ(Grab(ahead, 85), 2);
}

TEST(PictureReadAhead, StopWaitsForTheStepInProgress) {
  auto reader = std::make_shared<NumberedPictures>(100);
  PictureReadAhead ahead(reader, kPeriod, 100 * kPeriod);
  reader->Hold(true);
  ASSERT_TRUE(ahead.Start());
  reader->WaitInsideNext();
  std::thread release([&] { reader->Hold(false); });
  EXPECT_TRUE(ahead.Stop());
  release.join();
  EXPECT_EQ(Grab(ahead, 5), 0);  // the current picture is still there
}

TEST(PictureReadAhead, AThreadStillDecodingAfterTheWaitEndsAloneAndReleasesTheReader) {
  auto released = std::make_shared<Signal>();
  auto reader = std::make_shared<NumberedPictures>(100, released);
  NumberedPictures* held = reader.get();
  auto ahead = std::make_unique<PictureReadAhead>(std::move(reader), kPeriod, 100 * kPeriod);
  held->Hold(true);
  ASSERT_TRUE(ahead->Start());
  held->WaitInsideNext();
  EXPECT_FALSE(ahead->Stop(0));
  ahead.reset();
  EXPECT_FALSE(released->IsSet());  // the thread still holds it
  held->Hold(false);                // its step ends, then the thread, letting the reader go
  released->Wait();
}

}  // namespace
