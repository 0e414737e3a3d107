// Owners of the GLib and GStreamer objects the RTSP back-end holds, so no path leaks a reference.
#pragma once

#include <glib.h>
#include <gst/gst.h>

#include <memory>

namespace SablewickLib {

struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T>
using GstOwned = std::unique_ptr<T, GstObjectUnref>;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GObjectUnref>;

// A source attached to a context: destroyed (detached) and released together.
struct GSourceRelease {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using GSourceOwned = std::unique_ptr<GSource, GSourceRelease>;

struct GMainContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using GMainContextOwned = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GMainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using GMainLoopOwned = std::unique_ptr<GMainLoop, GMainLoopUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorOwned = std::unique_ptr<GError, GErrorFree>;

struct GstCapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using GstCapsOwned = std::unique_ptr<GstCaps, GstCapsUnref>;

}  // namespace SablewickLib
