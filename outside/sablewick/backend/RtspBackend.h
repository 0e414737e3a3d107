// The RTSP back-end on gst-rtsp-server: one mount (/live) whose media is shared by every viewer watching at the
// same time, fed at the frame rate with the RTSP section's picture. Init and Start run on the program's thread;
// the server, the feeder and the stop check run on the loop thread, in a main context of the back-end's own.
// The loop thread accepts the connections itself and hands them to gst-rtsp-server, at most 64 at once and 16
// from one address: beyond that the oldest connection that does not watch (of that address first, else of one
// that holds more) is ended for the new one, or the new one is refused; a session that has not played by its
// deadline is ended too. A player that takes next to nothing of what the stream sends it (TCP), or whose receiver
// reports stopped (UDP), does not watch; over UDP, those reports alone keep a session alive past its time-out.
// Out of descriptors it stops accepting for a moment instead of waking for ever on a listener it cannot take from.
// Viewers' requests are served on gst-rtsp-server's client thread and the pipelines run on their own threads:
// they meet the loop thread only in the media list (RtspMediaList.h).
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include <map>
#include <memory>
#include <string>

#include "outside/sablewick/backend/Backend.h"
#include "outside/sablewick/backend/GstOwners.h"
#include "outside/sablewick/backend/RtspSettings.h"
#include "outside/sablewick/backend/SectionFeed.h"

namespace SablewickLib {

class RtspMediaList;

class RtspBackend : public Backend {
 public:
  explicit RtspBackend(RtspSettings settings);
  ~RtspBackend() override;

  // Initialises GStreamer and builds the server and its mount; false (traced) when an element is missing.
  bool Init() override;
  // Listens on the port; false (traced) when it cannot, e.g. when another program holds it.
  bool Start() override;
  // Runs the server until stopRequested() answers true (asked every 10 ms), then stops listening, ends the
  // viewers' streams and returns. False at once when the server was not started.
  bool Loop(const std::function<bool()>& stopRequested) override;

  const RtspSettings& Settings() const { return settings_; }
  // The port listened on since Start (the free port taken for a port of 0); 0 before.
  int BoundPort() const { return port_; }
  // Media pipelines made so far: viewers at the same time share one.
  int MediaMade() const;

 private:
  static gboolean FeedTick(gpointer self);
  static gboolean CleanupTick(gpointer self);
  static gboolean Incoming(GSocket* socket, GIOCondition condition, gpointer self);
  static gboolean ResumeTick(gpointer self);
  static void ClientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
  void Listen();
  // Takes the waiting connections; false when listening is paused (out of descriptors).
  bool AcceptAll();
  // Stops watching the listener for a while; false.
  bool PauseAccepting();
  // Room for a new connection from address: its oldest connection that does not watch is ended; else, at the cap
  // and below its share, the oldest such one of an address that holds more. False when no candidate is left.
  bool MakeRoom(const char* address);
  // Ends the connection from the loop thread, by its spare descriptor; one that lags behind its data is reset.
  void End(GstRTSPClient* client, bool lagging);
  gint64 LagWindowUs() const;
  gint64 RtcpSilenceUs() const;
  static gboolean SweepTick(gpointer self);
  // Ends the sessions that have not played by their deadline, and those over UDP whose player gave no sign of
  // receiving for their time-out, with their connections unless they watch another.
  void EndUnplayed();
  // Notes what each connection has taken since the last look, so that a lag shows when room is needed.
  void FollowProgress();
  void Feed();
  // Stops listening and ends every stream; after it the server serves nothing more.
  void Close();

  RtspSettings settings_;
  RtspEncoder encoder_ = RtspEncoder::H264;  // resolved by Init
  SectionFeed feed_;                         // the loop thread's
  std::shared_ptr<RtspMediaList> media_;
  GMainContextOwned context_;
  GOwned<GstRTSPServer> server_;
  GOwned<GstRTSPMediaFactory> factory_;
  gulong configureHandler_ = 0;
  gulong connectedHandler_ = 0;
  GOwned<GSocket> socket_;  // the listening socket, whose connections the loop thread accepts itself
  GSourceOwned listening_, resume_, feeder_, cleanup_, sweep_;
  guint64 connections_ = 0;  // loop thread's: numbers the viewers in the order they came
  int spare_ = -1;           // loop thread's: the spare descriptor of the connection being handed over
  const char* address_ = nullptr;  // loop thread's: its peer's address
  // Loop thread's: when each address last gave up one of its own places below its share, within the lag window.
  std::map<std::string, gint64> recycled_;
  bool initialised_ = false;
  bool started_ = false;
  bool closed_ = false;
  int port_ = 0;
};

}  // namespace SablewickLib
