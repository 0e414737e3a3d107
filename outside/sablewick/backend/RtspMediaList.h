// The media pipelines alive now. The factory makes one on gst-rtsp-server's client thread when a viewer comes
// and nobody is watching (the others share it), and drops it when it is unprepared; the loop thread pushes each
// picture into all of them.
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/shmread/LiveSection.h"

namespace SablewickLib {

class RtspMediaList {
 public:
  explicit RtspMediaList(int framesPerSecond) : fps_(framesPerSecond) {}
  ~RtspMediaList();
  RtspMediaList(const RtspMediaList&) = delete;
  RtspMediaList& operator=(const RtspMediaList&) = delete;

  // Follows the factory's media from now on; the handler keeps the list alive while the factory lives.
  static gulong Follow(const std::shared_ptr<RtspMediaList>& list, GstRTSPMediaFactory* factory);

  bool Empty() const;
  int Made() const;
  // The bytes of RTP packets the pipelines have made so far: what the stream sends each viewer.
  guint64 StreamBytes() const { return streamBytes_.load(std::memory_order_relaxed); }
  // Into every playing pipeline, with new caps first where the picture's size or depth changed.
  void Push(shmread::Picture&& picture);
  // Takes no more pipelines, and unprepares those still waiting for a first picture so that the viewers waiting
  // with them get their answer. Prepared pipelines end with their viewers' connections.
  void Close();

 private:
  struct Entry {
    GstRTSPMedia* media = nullptr;        // a reference of ours
    GstElement* source = nullptr;         // the pipeline's appsrc, a reference of ours
    int width = 0, height = 0, bits = 0;  // the caps last set on it
    bool prepared = false;                // it had its first picture
  };
  static void OnConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer list);
  static void OnPrepared(GstRTSPMedia* media, gpointer list);
  static void OnUnprepared(GstRTSPMedia* media, gpointer list);
  static GstPadProbeReturn CountPackets(GstPad* pad, GstPadProbeInfo* info, gpointer list);
  void Add(const std::shared_ptr<RtspMediaList>& self, GstRTSPMedia* media);
  void Prepared(GstRTSPMedia* media);
  void Remove(GstRTSPMedia* media);
  static void Release(Entry& entry);

  const int fps_;
  std::atomic<guint64> streamBytes_{0};  // counted on the pipelines' streaming threads
  mutable std::mutex lock_;  // guards everything below
  std::vector<Entry> entries_;
  bool closed_ = false;
  int made_ = 0;
};

}  // namespace SablewickLib
