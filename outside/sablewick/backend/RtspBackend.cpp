#include "outside/sablewick/backend/RtspBackend.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>  // tcp_info with the bytes the peer acknowledged
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TraceFunc.h"
#include "outside/sablewick/backend/RtspMediaList.h"
#include "outside/sablewick/backend/RtspPipeline.h"

namespace SablewickLib {
namespace {

using SkyvaneLib::UITraceFunc;

constexpr guint kStopCheckMs = 10;
// Sessions of viewers that vanished without a word are dropped once their time-out has passed.
constexpr guint kSessionCleanupMs = 2000;
// Viewers' connections at once. The process shares its descriptors with the web server and the display; a
// connection beyond this either takes the place of the oldest one that does not play or is refused.
constexpr guint kMaxClients = 64;
// Connections from one address at once, well under the cap: a host opening connection after connection ends
// its own oldest one that does not play, never another host's.
constexpr guint kMaxPerAddress = kMaxClients / 4;
// Sessions are looked at this often for the play deadline, and connections for what they take, at most.
constexpr int kSweepMs = 1000;
constexpr int kAcceptBatch = 64;  // connections taken per wake before the loop's other work gets a turn
// Connections waiting to be accepted: room for a burst, so a viewer's connection is not dropped behind a flood
// the loop is still taking.
constexpr gint kBacklog = 1024;
constexpr guint kAcceptPauseMs = 100;  // out of descriptors: wait before accepting again
// Marks on a client object: the order it came in; a descriptor of its socket of ours (closed with the object),
// through which the loop thread can end the connection while the client's own thread serves it; and that it is
// being ended for room.
constexpr char kOrderKey[] = "sablewick-order";
constexpr char kSpareKey[] = "sablewick-spare";
constexpr char kEvictedKey[] = "sablewick-evicted";
constexpr char kAddressKey[] = "sablewick-address";  // the peer's address, as text
constexpr char kProgressKey[] = "sablewick-progress";  // a Progress
// Marks on a session: when the loop thread first saw it (a gint64 of the monotonic clock), and that it played.
constexpr char kSeenKey[] = "sablewick-seen";
constexpr char kPlayedKey[] = "sablewick-played";
// On a session set up over UDP: its Liveness.
constexpr char kLivenessKey[] = "sablewick-liveness";

// Spare descriptors open, in every back-end: each stands for a client object whose own socket may still be open
// too, ended connections included until their client's thread has let them go.
std::atomic<int> g_spares{0};

void CloseSpare(gpointer fd) {
  close(GPOINTER_TO_INT(fd) - 1);
  g_spares.fetch_sub(1);
}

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

// A viewer watches when it takes a fair share of what the stream sends; one that takes less than a twentieth of it
// over the last seconds (a tenth is slow but watching) holds a place it does not use.
constexpr guint64 kWatchingShare = 20;

// What a connection had taken at a moment: the bytes its peer acknowledged, and the stream's bytes by then.
struct Sample {
  gint64 at;  // monotonic clock, microseconds
  guint64 acked;
  guint64 stream;
};

// A connection's samples over the last window, data having waited for it at each: the first is at or before the
// window's start once the connection is that old.
struct Progress {
  std::deque<Sample> samples;
};

int SpareOf(GstRTSPClient* client) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(client), kSpareKey)) - 1;
}

// Brings the connection's progress up to now; whether, over the last window, data waited for it all along and it
// took nothing or less than its share of what the stream sent. False when its socket cannot tell.
bool Lagging(GstRTSPClient* client, gint64 now, guint64 stream, gint64 window) {
  const int fd = SpareOf(client);
  if (fd < 0) return false;
  tcp_info info{};
  socklen_t length = sizeof info;
  int waiting = 0;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked ||
      ioctl(fd, SIOCOUTQ, &waiting) != 0)
    return false;
  auto* progress = static_cast<Progress*>(g_object_get_data(G_OBJECT(client), kProgressKey));
  if (progress == nullptr) {
    progress = new Progress;
    g_object_set_data_full(G_OBJECT(client), kProgressKey, progress,
                           [](gpointer p) { delete static_cast<Progress*>(p); });
  }
  std::deque<Sample>& samples = progress->samples;
  // Nothing waits: it took all it was sent.
  if (waiting == 0) samples.clear();
  const Sample current{now, info.tcpi_bytes_acked, stream};
  // A sample every eighth of the window is enough; a flood of newcomers asking adds none.
  if (samples.empty() || now - samples.back().at >= window / 8) samples.push_back(current);
  while (samples.size() >= 2 && samples[1].at <= now - window) samples.pop_front();
  const Sample& from = samples.front();
  if (now - from.at < window) return false;
  const guint64 taken = current.acked - from.acked;
  return taken == 0 || taken * kWatchingShare < current.stream - from.stream;
}

// A player over UDP reports at least every few seconds (RFC 3550), or after some hundreds of kilobytes received
// (ffmpeg reports every 280 kB or so, a minute apart on a still picture): its reports have stopped only once
// neither has come.
constexpr guint64 kReportBytes = 1 << 20;

// When the viewer of a session over UDP last showed that it receives (its PLAY, then each RTCP report from it), and
// how much the stream had sent by then. Shared by the session and the keep-alive of each of its transports, which
// gst-rtsp-server calls on an RTCP thread.
struct Liveness {
  std::atomic<gint64> lastSign{0};  // monotonic clock, microseconds
  std::atomic<guint64> streamAtSign{0};
  void Sign(const RtspMediaList& media) {
    streamAtSign.store(media.StreamBytes());
    lastSign.store(g_get_monotonic_time());
  }
};
using LivenessRef = std::shared_ptr<Liveness>;
using MediaRef = std::shared_ptr<RtspMediaList>;

Liveness* LivenessOf(GstRTSPSession* session) {
  auto* held = static_cast<LivenessRef*>(g_object_get_data(G_OBJECT(session), kLivenessKey));
  return held != nullptr ? held->get() : nullptr;
}

// The keep-alive of a transport over UDP: gst-rtsp-server's own touches the session; this one notes the report too.
struct KeepAlive {
  GstRTSPSession* session;  // holds the transport
  LivenessRef liveness;
  MediaRef media;
  static void Report(gpointer self) {
    auto* keep = static_cast<KeepAlive*>(self);
    keep->liveness->Sign(*keep->media);
    gst_rtsp_session_touch(keep->session);
  }
};

// On the client's thread, once a SETUP is done.
void OnSetup(GstRTSPClient*, GstRTSPContext* ctx, gpointer media) {
  if (ctx->trans == nullptr || ctx->session == nullptr) return;
  const GstRTSPTransport* transport = gst_rtsp_stream_transport_get_transport(ctx->trans);
  if (transport == nullptr || transport->lower_transport != GST_RTSP_LOWER_TRANS_UDP) return;
  GObject* session = G_OBJECT(ctx->session);
  auto* held = static_cast<LivenessRef*>(g_object_get_data(session, kLivenessKey));
  if (held == nullptr) {
    held = new LivenessRef(std::make_shared<Liveness>());
    g_object_set_data_full(session, kLivenessKey, held, [](gpointer p) { delete static_cast<LivenessRef*>(p); });
  }
  const MediaRef& list = *static_cast<MediaRef*>(media);
  (*held)->Sign(*list);
  gst_rtsp_stream_transport_set_keepalive(ctx->trans, &KeepAlive::Report, new KeepAlive{ctx->session, *held, list},
                                          [](gpointer p) { delete static_cast<KeepAlive*>(p); });
}

// On the client's thread: a player's reports are awaited from its PLAY on.
void OnPlay(GstRTSPClient*, GstRTSPContext* ctx, gpointer media) {
  if (Liveness* liveness = ctx->session != nullptr ? LivenessOf(ctx->session) : nullptr)
    liveness->Sign(**static_cast<MediaRef*>(media));
}

void OnNewSession(GstRTSPClient*, GstRTSPSession* session, gpointer timeoutS) {
  gst_rtsp_session_set_timeout(session, GPOINTER_TO_UINT(timeoutS));
}

// Whether the session goes over UDP to a player whose reports have stopped for `silence`, the stream meanwhile
// having sent it enough to be reported.
bool Silent(GstRTSPSession* session, gint64 now, guint64 stream, gint64 silence) {
  const Liveness* liveness = LivenessOf(session);
  return liveness != nullptr && now - liveness->lastSign.load() >= silence &&
         stream - liveness->streamAtSign.load() >= kReportBytes;
}

GstRTSPFilterResult EachClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REF; }

// The server's clients not already being closed for room, each with a reference of ours.
struct ClientList {
  explicit ClientList(GstRTSPServer* server) : all(gst_rtsp_server_client_filter(server, &EachClient, nullptr)) {}
  ~ClientList() { g_list_free_full(all, g_object_unref); }
  ClientList(const ClientList&) = delete;
  ClientList& operator=(const ClientList&) = delete;
  static bool Evicted(GstRTSPClient* client) { return g_object_get_data(G_OBJECT(client), kEvictedKey) != nullptr; }
  GList* all;
};

// Whether one of the session's streams plays.
bool SessionPlays(GstRTSPSession* session) {
  GList* medias = gst_rtsp_session_filter(session, nullptr, nullptr);
  bool plays = false;
  for (GList* m = medias; m && !plays; m = m->next)
    plays = gst_rtsp_session_media_get_rtsp_state(GST_RTSP_SESSION_MEDIA(m->data)) == GST_RTSP_STATE_PLAYING;
  g_list_free_full(medias, g_object_unref);
  return plays;
}

// A viewer watches only while one of its sessions plays, to a player that shows it receives: a SETUP alone holds no
// place, nor a stream over UDP whose receiver reports stopped for `silence`.
bool ClientWatches(GstRTSPClient* client, gint64 now, guint64 stream, gint64 silence) {
  GList* sessions = gst_rtsp_client_session_filter(client, nullptr, nullptr);
  bool watches = false;
  for (GList* s = sessions; s && !watches; s = s->next) {
    auto* session = GST_RTSP_SESSION(s->data);
    watches = SessionPlays(session) && !Silent(session, now, stream, silence);
  }
  g_list_free_full(sessions, g_object_unref);
  return watches;
}

gsize OrderOf(GstRTSPClient* client) { return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(client), kOrderKey)); }

const char* AddressOf(GstRTSPClient* client) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(client), kAddressKey));
}

bool FromAddress(GstRTSPClient* client, const char* address) {
  const char* own = AddressOf(client);
  return own != nullptr && std::strcmp(own, address) == 0;
}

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
  if (server_ && connectedHandler_) g_signal_handler_disconnect(server_.get(), connectedHandler_);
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
  gst_rtsp_server_set_backlog(server_.get(), kBacklog);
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
  GSocket* socket = gst_rtsp_server_create_socket(server_.get(), nullptr, &error);
  if (!socket) {
    GErrorOwned owned(error);
    UITraceFunc::TraceAt("SablewickLib::RtspBackend::Start", __LINE__, "Sablewick: cannot listen on %s port %d: %s",
                         settings_.address.c_str(), settings_.port, owned ? owned->message : "?");
    return false;
  }
  socket_.reset(socket);
  connectedHandler_ =
      g_signal_connect(server_.get(), "client-connected", G_CALLBACK(&RtspBackend::ClientConnected), this);
  Listen();
  GOwned<GSocketAddress> bound(g_socket_get_local_address(socket_.get(), nullptr));
  if (bound && G_IS_INET_SOCKET_ADDRESS(bound.get()))
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
  feeder_ = OnSchedule(settings_.framesPerSecond, &RtspBackend::FeedTick, this, context_.get());
  cleanup_ = Every(kSessionCleanupMs, &RtspBackend::CleanupTick, this, context_.get());
  const int sweepMs =
      std::clamp(std::min({settings_.playDeadlineMs, settings_.lagWindowMs, settings_.rtcpSilenceMs}) / 4, 10, kSweepMs);
  sweep_ = Every(static_cast<guint>(sweepMs), &RtspBackend::SweepTick, this, context_.get());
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

void RtspBackend::Listen() {
  listening_.reset(g_socket_create_source(socket_.get(), G_IO_IN, nullptr));
  g_source_set_callback(listening_.get(), G_SOURCE_FUNC(&RtspBackend::Incoming), this, nullptr);
  g_source_attach(listening_.get(), context_.get());
}

gboolean RtspBackend::Incoming(GSocket*, GIOCondition, gpointer self) {
  return static_cast<RtspBackend*>(self)->AcceptAll() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean RtspBackend::ResumeTick(gpointer self) {
  static_cast<RtspBackend*>(self)->Listen();
  return G_SOURCE_REMOVE;
}

// Called inside transfer_connection, on the loop thread.
void RtspBackend::ClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer self) {
  auto* backend = static_cast<RtspBackend*>(self);
  g_object_set_data(G_OBJECT(client), kOrderKey, GSIZE_TO_POINTER(++backend->connections_));
  if (backend->address_ != nullptr)
    g_object_set_data_full(G_OBJECT(client), kAddressKey, g_strdup(backend->address_), &g_free);
  if (backend->spare_ >= 0) {
    g_object_set_data_full(G_OBJECT(client), kSpareKey, GINT_TO_POINTER(backend->spare_ + 1), &CloseSpare);
    backend->spare_ = -1;
  }
  g_signal_connect(client, "new-session", G_CALLBACK(&OnNewSession),
                   GUINT_TO_POINTER(static_cast<guint>(backend->settings_.sessionTimeoutS)));
  auto freeMedia = [](gpointer media, GClosure*) { delete static_cast<MediaRef*>(media); };
  g_signal_connect_data(client, "setup-request", G_CALLBACK(&OnSetup), new MediaRef(backend->media_), freeMedia,
                        GConnectFlags(0));
  g_signal_connect_data(client, "play-request", G_CALLBACK(&OnPlay), new MediaRef(backend->media_), freeMedia,
                        GConnectFlags(0));
}

bool RtspBackend::PauseAccepting() {
  // The connections wait in the backlog. The listener stays readable, so watching it on would wake the loop again
  // at once, for ever.
  resume_ = Every(kAcceptPauseMs, &RtspBackend::ResumeTick, this, context_.get());  // one tick
  return false;
}

bool RtspBackend::AcceptAll() {
  const int listener = g_socket_get_fd(socket_.get());
  for (int i = 0; i < kAcceptBatch; ++i) {
    // Connections ended for room are let go by the clients' thread, which a flood can outrun: their descriptors
    // count until then.
    if (g_spares.load() >= static_cast<int>(2 * kMaxClients)) return PauseAccepting();
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      return PauseAccepting();  // out of descriptors or memory
    }
    const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
      close(fd);
      return PauseAccepting();
    }
    g_spares.fetch_add(1);
    GError* error = nullptr;
    GSocket* connection = g_socket_new_from_fd(fd, &error);
    GErrorOwned failed(error);
    GOwned<GSocketAddress> peer(connection ? g_socket_get_remote_address(connection, nullptr) : nullptr);
    if (!peer || !G_IS_INET_SOCKET_ADDRESS(peer.get())) {
      if (connection) g_object_unref(connection);
      else close(fd);
      CloseSpare(GINT_TO_POINTER(spare + 1));
      continue;
    }
    auto* inet = G_INET_SOCKET_ADDRESS(peer.get());
    gchar* ip = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
    if (!MakeRoom(ip)) {
      // Every place this connection could take is a viewer's.
      g_free(ip);
      g_object_unref(connection);
      CloseSpare(GINT_TO_POINTER(spare + 1));
      continue;
    }
    // The server takes the socket over, as for a connection it accepted itself; the client it makes gets the spare
    // and the address.
    spare_ = spare;
    address_ = ip;
    gst_rtsp_server_transfer_connection(server_.get(), connection, ip, g_inet_socket_address_get_port(inet), nullptr);
    address_ = nullptr;
    g_free(ip);
    if (spare_ >= 0) CloseSpare(GINT_TO_POINTER(spare_ + 1));  // no client took it
    spare_ = -1;
  }
  return true;
}

bool RtspBackend::MakeRoom(const char* address) {
  ClientList clients(server_.get());
  guint live = 0;
  std::map<std::string, guint> held;  // connections of each address
  for (GList* c = clients.all; c; c = c->next) {
    auto* client = GST_RTSP_CLIENT(c->data);
    if (ClientList::Evicted(client)) continue;
    ++live;
    if (const char* from = AddressOf(client)) ++held[from];
  }
  const guint same = held[address];
  // The address's own share first: a host at its share makes room only among its own connections.
  const bool own = same >= kMaxPerAddress;
  if (!own && live < kMaxClients) return true;
  const gint64 now = g_get_monotonic_time();
  const guint64 stream = media_->StreamBytes();
  // The oldest connection that does not watch among those `from` accepts.
  auto oldestIdle = [&](const std::function<bool(GstRTSPClient*)>& from, bool* lagging) {
    GstRTSPClient* oldest = nullptr;
    gsize oldestOrder = std::numeric_limits<gsize>::max();
    for (GList* c = clients.all; c; c = c->next) {
      auto* client = GST_RTSP_CLIENT(c->data);
      if (ClientList::Evicted(client) || !from(client)) continue;
      const gsize order = OrderOf(client);
      if (order > oldestOrder) continue;
      // A player that takes next to nothing of what waits for it watches nothing either.
      const bool lags = Lagging(client, now, stream, LagWindowUs());
      if (lags || !ClientWatches(client, now, stream, RtcpSilenceUs())) {
        oldest = client;
        oldestOrder = order;
        *lagging = lags;
      }
    }
    return oldest;
  };
  // A host gives up one of its own connections that do not watch first (below its share, once a lag window: a host
  // playing players anew as fast as they are ended would refresh them all at once, leaving no place a viewer could
  // take while they are new). Another's place goes only to a host that holds fewer: such players cannot take each
  // other's places in turn, only a newcomer with less can.
  bool lagging = false;
  GstRTSPClient* oldest = nullptr;
  auto recycled = recycled_.find(address);
  if (own || recycled == recycled_.end() || now - recycled->second >= LagWindowUs()) {
    oldest = oldestIdle([&](GstRTSPClient* c) { return FromAddress(c, address); }, &lagging);
    if (oldest != nullptr && !own) recycled_[address] = now;
  }
  if (oldest == nullptr && !own) {
    oldest = oldestIdle(
        [&](GstRTSPClient* c) {
          const char* from = AddressOf(c);
          return from != nullptr && held[from] > same + 1;
        },
        &lagging);
  }
  if (oldest == nullptr) return false;
  End(oldest, lagging);
  return true;
}

void RtspBackend::End(GstRTSPClient* client, bool lagging) {
  g_object_set_data(G_OBJECT(client), kEvictedKey, GINT_TO_POINTER(1));
  const int spare = SpareOf(client);
  // A peer that takes nothing would never see an orderly end behind the data waiting for it, and the socket would
  // linger sending it: the last close resets the connection instead.
  if (lagging) {
    const linger reset{1, 0};
    setsockopt(spare, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  // The client's own thread sees the connection end and closes the client there; closing it from here would race
  // with that thread. The spare stays open while a reference holds the client, so it names no other socket.
  shutdown(spare, SHUT_RDWR);
}

gint64 RtspBackend::LagWindowUs() const { return static_cast<gint64>(settings_.lagWindowMs) * 1000; }

gint64 RtspBackend::RtcpSilenceUs() const { return static_cast<gint64>(settings_.rtcpSilenceMs) * 1000; }

gboolean RtspBackend::SweepTick(gpointer self) {
  auto* backend = static_cast<RtspBackend*>(self);
  backend->EndUnplayed();
  backend->FollowProgress();
  return G_SOURCE_CONTINUE;
}

void RtspBackend::FollowProgress() {
  const gint64 now = g_get_monotonic_time();
  const guint64 stream = media_->StreamBytes();
  std::erase_if(recycled_, [&](const auto& r) { return now - r.second >= LagWindowUs(); });
  ClientList clients(server_.get());
  for (GList* c = clients.all; c; c = c->next) {
    auto* client = GST_RTSP_CLIENT(c->data);
    if (!ClientList::Evicted(client)) Lagging(client, now, stream, LagWindowUs());
  }
}

void RtspBackend::EndUnplayed() {
  const gint64 now = g_get_monotonic_time();
  const guint64 stream = media_->StreamBytes();
  const gint64 deadline = static_cast<gint64>(settings_.playDeadlineMs) * 1000;
  GOwned<GstRTSPSessionPool> pool(gst_rtsp_server_get_session_pool(server_.get()));
  // Each session's clock starts when this tick first sees it; one that has played is never ended here.
  GList* sessions = gst_rtsp_session_pool_filter(pool.get(), nullptr, nullptr);
  std::vector<GstRTSPSession*> overdue;
  for (GList* s = sessions; s; s = s->next) {
    auto* session = GST_RTSP_SESSION(s->data);
    GObject* object = G_OBJECT(session);
    // Over UDP, a session is kept alive by its player's receiver reports; requests on their own do not keep it.
    const gint64 timeout = static_cast<gint64>(gst_rtsp_session_get_timeout(session)) * G_USEC_PER_SEC;
    if (timeout > 0 && Silent(session, now, stream, timeout) && SessionPlays(session)) {
      overdue.push_back(session);
      continue;
    }
    if (g_object_get_data(object, kPlayedKey)) continue;
    if (SessionPlays(session)) {
      g_object_set_data(object, kPlayedKey, GINT_TO_POINTER(1));
      continue;
    }
    const auto* seen = static_cast<const gint64*>(g_object_get_data(object, kSeenKey));
    if (seen == nullptr) g_object_set_data_full(object, kSeenKey, g_memdup2(&now, sizeof now), &g_free);
    else if (now - *seen >= deadline) overdue.push_back(session);
  }
  if (!overdue.empty()) {
    // Their connections go too, unless they play another session.
    ClientList clients(server_.get());
    for (GList* c = clients.all; c; c = c->next) {
      auto* client = GST_RTSP_CLIENT(c->data);
      if (ClientList::Evicted(client)) continue;
      GList* own = gst_rtsp_client_session_filter(client, nullptr, nullptr);
      bool holdsOverdue = false;
      for (GList* s = own; s && !holdsOverdue; s = s->next)
        holdsOverdue = std::find(overdue.begin(), overdue.end(), s->data) != overdue.end();
      g_list_free_full(own, g_object_unref);
      if (holdsOverdue && !ClientWatches(client, now, stream, RtcpSilenceUs())) End(client, false);
    }
    for (GstRTSPSession* session : overdue) gst_rtsp_session_pool_remove(pool.get(), session);
  }
  g_list_free_full(sessions, g_object_unref);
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
  resume_.reset();
  if (socket_) g_socket_close(socket_.get(), nullptr);
  feeder_.reset();
  cleanup_.reset();
  sweep_.reset();
  media_->Close();
  if (server_) {
    // Closed outside the filter, which holds the server's lock that a closing client takes.
    GList* clients = gst_rtsp_server_client_filter(server_.get(), &EachClient, nullptr);
    for (GList* c = clients; c; c = c->next) gst_rtsp_client_close(GST_RTSP_CLIENT(c->data));
    g_list_free_full(clients, g_object_unref);
  }
}

}  // namespace SablewickLib
