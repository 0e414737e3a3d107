#include "outside/sablewick/backend/RtspBackend.h"

#include <string>
#include <utility>

#include "foundation/TraceFunc.h"
#include "outside/sablewick/backend/RtspMediaList.h"
#include "outside/sablewick/backend/RtspPipeline.h"

namespace SablewickLib {
namespace {

using SkyvaneLib::UITraceFunc;

constexpr guint kStopCheckMs = 10;
// Sessions of viewers that vanished without a word are dropped once their time-out has passed.
constexpr guint kSessionCleanupMs = 2000;

GSourceOwned Every(guint ms, GSourceFunc tick, gpointer data, GMainContext* context) {
  GSourceOwned source(g_timeout_source_new(ms));
  g_source_set_callback(source.get(), tick, data, nullptr);
  g_source_attach(source.get(), context);
  return source;
}

// A tick on a fixed schedule (GLib's timeouts count from each dispatch and drift late): the feeder keeps the
// frame rate its caps announce. A tick that comes late is not made up for.
struct Ticker {
  GSource source;
  gint64 periodUs;
  gint64 nextUs;
};

gboolean TickerDispatch(GSource* source, GSourceFunc tick, gpointer data) {
  auto* ticker = reinterpret_cast<Ticker*>(source);
  const gint64 now = g_source_get_time(source);
  ticker->nextUs += ticker->periodUs;
  if (ticker->nextUs <= now) ticker->nextUs = now + ticker->periodUs;
  g_source_set_ready_time(source, ticker->nextUs);
  return tick(data);
}

GSourceFuncs kTickerFuncs = {nullptr, nullptr, &TickerDispatch, nullptr, nullptr, nullptr};

GSourceOwned OnSchedule(int perSecond, GSourceFunc tick, gpointer data, GMainContext* context) {
  GSourceOwned source(g_source_new(&kTickerFuncs, sizeof(Ticker)));
  auto* ticker = reinterpret_cast<Ticker*>(source.get());
  ticker->periodUs = G_USEC_PER_SEC / perSecond;
  ticker->nextUs = g_get_monotonic_time() + ticker->periodUs;
  g_source_set_ready_time(source.get(), ticker->nextUs);
  g_source_set_callback(source.get(), tick, data, nullptr);
  g_source_attach(source.get(), context);
  return source;
}

GstRTSPFilterResult EachClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REF; }

struct StopCheck {
  const std::function<bool()>& stopRequested;
  GMainLoop* loop;
};

gboolean CheckStop(gpointer data) {
  auto* check = static_cast<StopCheck*>(data);
  if (!check->stopRequested()) return G_SOURCE_CONTINUE;
  g_main_loop_quit(check->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

RtspBackend::RtspBackend(RtspSettings settings)
    : settings_(std::move(settings)),
      feed_(settings_.section),
      media_(std::make_shared<RtspMediaList>(settings_.framesPerSecond)) {}

RtspBackend::~RtspBackend() {
  Close();
  if (factory_ && configureHandler_) g_signal_handler_disconnect(factory_.get(), configureHandler_);
}

int RtspBackend::MediaMade() const { return media_->Made(); }

bool RtspBackend::Init() {
  if (initialised_) return true;
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    GErrorOwned owned(error);
    UITraceFunc::TraceAt("SablewickLib::RtspBackend::Init", __LINE__, "Sablewick: GStreamer: %s",
                         owned ? owned->message : "?");
    return false;
  }
  std::string missing;
  const std::optional<RtspEncoder> encoder = ResolveEncoder(settings_.encoder, &missing);
  if (!encoder) {
    UITraceFunc::TraceAt("SablewickLib::RtspBackend::Init", __LINE__, "Sablewick: GStreamer element %s missing",
                         missing.c_str());
    return false;
  }
  encoder_ = *encoder;
  server_.reset(gst_rtsp_server_new());
  gst_rtsp_server_set_address(server_.get(), settings_.address.c_str());
  gst_rtsp_server_set_service(server_.get(), std::to_string(settings_.port).c_str());
  factory_.reset(gst_rtsp_media_factory_new());
  gst_rtsp_media_factory_set_launch(factory_.get(), LaunchDescription(encoder_, settings_.framesPerSecond).c_str());
  gst_rtsp_media_factory_set_shared(factory_.get(), TRUE);
  configureHandler_ = RtspMediaList::Follow(media_, factory_.get());
  GOwned<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(server_.get()));
  gst_rtsp_mount_points_add_factory(mounts.get(), settings_.mount.c_str(),
                                    GST_RTSP_MEDIA_FACTORY(g_object_ref(factory_.get())));
  context_.reset(g_main_context_new());
  initialised_ = true;
  return true;
}

bool RtspBackend::Start() {
  if (!initialised_ || closed_) return false;
  if (started_) return true;
  GError* error = nullptr;
  GSource* listening = gst_rtsp_server_create_source(server_.get(), nullptr, &error);
  if (!listening) {
    GErrorOwned owned(error);
    UITraceFunc::TraceAt("SablewickLib::RtspBackend::Start", __LINE__, "Sablewick: cannot listen on %s port %d: %s",
                         settings_.address.c_str(), settings_.port, owned ? owned->message : "?");
    return false;
  }
  listening_.reset(listening);
  g_source_attach(listening, context_.get());
  port_ = gst_rtsp_server_get_bound_port(server_.get());
  feeder_ = OnSchedule(settings_.framesPerSecond, &RtspBackend::FeedTick, this, context_.get());
  cleanup_ = Every(kSessionCleanupMs, &RtspBackend::CleanupTick, this, context_.get());
  started_ = true;
  UITraceFunc::__Trace2("Sablewick: rtsp://%s:%d%s (%s)", settings_.address.c_str(), port_, settings_.mount.c_str(),
                        encoder_ == RtspEncoder::Jpeg ? "JPEG" : "H.264");
  return true;
}

bool RtspBackend::Loop(const std::function<bool()>& stopRequested) {
  if (!started_ || closed_) return false;
  g_main_context_push_thread_default(context_.get());
  GMainLoopOwned loop(g_main_loop_new(context_.get(), FALSE));
  StopCheck check{stopRequested, loop.get()};
  GSourceOwned stop = Every(kStopCheckMs, &CheckStop, &check, context_.get());
  g_main_loop_run(loop.get());
  stop.reset();
  Close();
  g_main_context_pop_thread_default(context_.get());
  return true;
}

gboolean RtspBackend::FeedTick(gpointer self) {
  static_cast<RtspBackend*>(self)->Feed();
  return G_SOURCE_CONTINUE;
}

void RtspBackend::Feed() {
  // Nobody watching: the section is not even read.
  if (media_->Empty()) return;
  shmread::Picture picture;
  if (feed_.Take(picture)) media_->Push(std::move(picture));
}

gboolean RtspBackend::CleanupTick(gpointer self) {
  auto* backend = static_cast<RtspBackend*>(self);
  GOwned<GstRTSPSessionPool> pool(gst_rtsp_server_get_session_pool(backend->server_.get()));
  gst_rtsp_session_pool_cleanup(pool.get());
  return G_SOURCE_CONTINUE;
}

void RtspBackend::Close() {
  if (closed_) return;
  closed_ = true;
  listening_.reset();
  feeder_.reset();
  cleanup_.reset();
  media_->Close();
  if (server_) {
    // Closed outside the filter, which holds the server's lock that a closing client takes.
    GList* clients = gst_rtsp_server_client_filter(server_.get(), &EachClient, nullptr);
    for (GList* c = clients; c; c = c->next) gst_rtsp_client_close(GST_RTSP_CLIENT(c->data));
    g_list_free_full(clients, g_object_unref);
  }
}

}  // namespace SablewickLib
