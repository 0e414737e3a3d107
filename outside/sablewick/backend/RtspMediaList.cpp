#include "outside/sablewick/backend/RtspMediaList.h"

#include <gst/app/gstappsrc.h>

#include <utility>

#include "outside/sablewick/backend/GstOwners.h"
#include "outside/sablewick/backend/RtspPipeline.h"

namespace SablewickLib {
namespace {

using Holder = std::shared_ptr<RtspMediaList>;

// Signal handlers get a copy of the list's owner, freed with the handler.
gpointer Hold(const Holder& list) { return new Holder(list); }
void Drop(gpointer held, GClosure*) { delete static_cast<Holder*>(held); }

// The appsrc stamps a picture with the clock's time less the base time when it is pushed. While its pipeline
// goes to PLAYING it has the clock before the base time, and a picture pushed then carries the clock's absolute
// time: hours ahead of the stream, which the sinks then wait for. A pipeline that is not playing gets nothing;
// the next picture comes a frame later.
bool Playing(GstElement* source) {
  GstState state = GST_STATE_NULL;
  gst_element_get_state(source, &state, nullptr, 0);
  return state == GST_STATE_PLAYING;
}

}  // namespace

RtspMediaList::~RtspMediaList() {
  for (Entry& entry : entries_) Release(entry);
}

gulong RtspMediaList::Follow(const std::shared_ptr<RtspMediaList>& list, GstRTSPMediaFactory* factory) {
  return g_signal_connect_data(factory, "media-configure", G_CALLBACK(&RtspMediaList::OnConfigure), Hold(list), Drop,
                               GConnectFlags(0));
}

void RtspMediaList::OnConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer list) {
  const Holder& self = *static_cast<Holder*>(list);
  self->Add(self, media);
}

void RtspMediaList::OnPrepared(GstRTSPMedia* media, gpointer list) { (*static_cast<Holder*>(list))->Prepared(media); }

void RtspMediaList::OnUnprepared(GstRTSPMedia* media, gpointer list) { (*static_cast<Holder*>(list))->Remove(media); }

GstPadProbeReturn RtspMediaList::CountPackets(GstPad*, GstPadProbeInfo* info, gpointer list) {
  gsize bytes = 0;
  if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info); buffer && (info->type & GST_PAD_PROBE_TYPE_BUFFER))
    bytes = gst_buffer_get_size(buffer);
  else if (GstBufferList* packets = GST_PAD_PROBE_INFO_BUFFER_LIST(info))
    bytes = gst_buffer_list_calculate_size(packets);
  (*static_cast<Holder*>(list))->streamBytes_.fetch_add(bytes, std::memory_order_relaxed);
  return GST_PAD_PROBE_OK;
}

void RtspMediaList::Add(const Holder& self, GstRTSPMedia* media) {
  GstOwned<GstElement> bin(gst_rtsp_media_get_element(media));
  GstElement* source = bin ? gst_bin_get_by_name(GST_BIN(bin.get()), kPipelineSource) : nullptr;
  if (!source) return;
  // What the payloader sends is what each viewer is offered.
  GstOwned<GstElement> payloader(gst_bin_get_by_name(GST_BIN(bin.get()), kPipelinePayloader));
  GstOwned<GstPad> packets(payloader ? gst_element_get_static_pad(payloader.get(), "src") : nullptr);
  if (packets)
    gst_pad_add_probe(packets.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      &RtspMediaList::CountPackets, Hold(self), [](gpointer held) { delete static_cast<Holder*>(held); });
  g_signal_connect_data(media, "prepared", G_CALLBACK(&RtspMediaList::OnPrepared), Hold(self), Drop, GConnectFlags(0));
  g_signal_connect_data(media, "unprepared", G_CALLBACK(&RtspMediaList::OnUnprepared), Hold(self), Drop,
                        GConnectFlags(0));
  Entry entry{GST_RTSP_MEDIA(g_object_ref(media)), source};
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closed_) {
      entries_.push_back(entry);
      ++made_;
      return;
    }
  }
  // Made while the server closes: it never gets a picture.
  gst_rtsp_media_unprepare(media);
  Release(entry);
}

void RtspMediaList::Prepared(GstRTSPMedia* media) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Entry& e : entries_) {
    if (e.media == media) e.prepared = true;
  }
}

void RtspMediaList::Remove(GstRTSPMedia* media) {
  Entry gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->media == media) {
        gone = *it;
        entries_.erase(it);
        break;
      }
    }
  }
  Release(gone);
}

void RtspMediaList::Release(Entry& entry) {
  if (entry.source) gst_object_unref(entry.source);
  if (entry.media) g_object_unref(entry.media);
  entry = Entry{};
}

bool RtspMediaList::Empty() const {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_.empty();
}

int RtspMediaList::Made() const {
  std::lock_guard<std::mutex> hold(lock_);
  return made_;
}

void RtspMediaList::Push(shmread::Picture&& picture) {
  struct Target {
    GstElement* source;
    GstCaps* caps;  // null: unchanged
  };
  std::vector<Target> targets;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (Entry& e : entries_) {
      if (!Playing(e.source)) continue;
      GstCaps* caps = nullptr;
      if (e.width != picture.width || e.height != picture.height || e.bits != picture.bitCount) {
        caps = PictureCaps(picture, fps_);
        e.width = picture.width;
        e.height = picture.height;
        e.bits = picture.bitCount;
      }
      targets.push_back({GST_ELEMENT(gst_object_ref(e.source)), caps});
    }
  }
  if (targets.empty()) return;
  GstBuffer* buffer = PictureBuffer(std::move(picture), fps_);
  for (Target& t : targets) {
    if (t.caps) {
      gst_app_src_set_caps(GST_APP_SRC(t.source), t.caps);
      gst_caps_unref(t.caps);
    }
    gst_app_src_push_buffer(GST_APP_SRC(t.source), gst_buffer_ref(buffer));
    gst_object_unref(t.source);
  }
  gst_buffer_unref(buffer);
}

void RtspMediaList::Close() {
  std::vector<Entry> closing;
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    closing.swap(entries_);
  }
  for (Entry& entry : closing) {
    if (!entry.prepared) gst_rtsp_media_unprepare(entry.media);
    Release(entry);
  }
}

}  // namespace SablewickLib
