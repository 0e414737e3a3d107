// The pipelines gst-rtsp-server makes for viewers, fed pictures while they start: real GStreamer elements (whose
// plugins leave GLib allocations that the unit tier's leak check would report), no network, no viewer.
#include <gst/rtsp-server/rtsp-server.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "outside/sablewick/backend/GstOwners.h"
#include "outside/sablewick/backend/RtspMediaList.h"
#include "outside/sablewick/backend/RtspPipeline.h"

using namespace SablewickLib;

namespace {

shmread::Picture Grey() {
  shmread::Picture picture;
  picture.width = 64;
  picture.height = 48;
  picture.pixels.assign(static_cast<size_t>(picture.Stride()) * picture.height, 0x80);
  return picture;
}

// The time stamp of the first picture leaving the appsrc.
struct FirstStamp {
  std::mutex lock;
  std::condition_variable came;
  bool seen = false;
  GstClockTime pts = GST_CLOCK_TIME_NONE;

  static GstPadProbeReturn Probe(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* first = static_cast<FirstStamp*>(self);
    std::lock_guard<std::mutex> hold(first->lock);
    if (!first->seen) {
      first->seen = true;
      first->pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
      first->came.notify_all();
    }
    return GST_PAD_PROBE_OK;
  }
};

// A pipeline on its way to PLAYING has its clock before its base time: a picture pushed then would carry the
// clock's absolute time, hours ahead of the stream, and the viewer's sink would wait for it. The pipeline gets
// pictures once it plays, stamped within its running time.
TEST(RtspMediaList, APipelineGetsPicturesOnceItPlaysStampedOnItsRunningTime) {
  gst_init(nullptr, nullptr);
  std::string missing;
  if (!ResolveEncoder(RtspEncoder::Jpeg, &missing)) GTEST_SKIP() << "GStreamer element " << missing << " missing";
  GOwned<GstRTSPMediaFactory> factory(gst_rtsp_media_factory_new());
  gst_rtsp_media_factory_set_launch(factory.get(), LaunchDescription(RtspEncoder::Jpeg, 25).c_str());
  auto list = std::make_shared<RtspMediaList>(25);
  const gulong handler = RtspMediaList::Follow(list, factory.get());
  GstRTSPUrl* url = nullptr;
  ASSERT_EQ(gst_rtsp_url_parse("rtsp://127.0.0.1:8554/live", &url), GST_RTSP_OK);
  GOwned<GstRTSPMedia> media(gst_rtsp_media_factory_construct(factory.get(), url));
  gst_rtsp_url_free(url);
  ASSERT_TRUE(media);
  ASSERT_FALSE(list->Empty());
  GstOwned<GstElement> bin(gst_rtsp_media_get_element(media.get()));
  GstOwned<GstElement> pipeline(GST_ELEMENT(gst_object_get_parent(GST_OBJECT(bin.get()))));
  GstOwned<GstElement> source(gst_bin_get_by_name(GST_BIN(bin.get()), kPipelineSource));
  ASSERT_TRUE(pipeline && source);

  ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  GstOwned<GstClock> clock(gst_system_clock_obtain());
  ASSERT_TRUE(gst_element_set_clock(pipeline.get(), clock.get()));
  list->Push(Grey());
  guint64 queued = 0;
  g_object_get(source.get(), "current-level-buffers", &queued, nullptr);
  EXPECT_EQ(queued, 0u) << "a picture went into a pipeline that does not play";

  FirstStamp first;
  GstOwned<GstPad> pad(gst_element_get_static_pad(source.get(), "src"));
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &FirstStamp::Probe, &first, nullptr);
  ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  ASSERT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
  list->Push(Grey());
  {
    std::unique_lock<std::mutex> hold(first.lock);
    ASSERT_TRUE(first.came.wait_for(hold, std::chrono::seconds(10), [&] { return first.seen; }));
  }
  const GstClockTime running = gst_clock_get_time(clock.get()) - gst_element_get_base_time(pipeline.get());
  ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(first.pts));
  EXPECT_LE(first.pts, running) << "stamped " << first.pts << " ns, the stream runs " << running << " ns";

  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  g_signal_handler_disconnect(factory.get(), handler);
}

}  // namespace
