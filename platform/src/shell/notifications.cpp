// Balloons through org.freedesktop.Notifications on the session bus. The bus is only used when its address is
// set (never started on demand), and every call waits at most half a second.
#include "shell/notifications.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "plat/codepage.h"
#include "plat/shell.h"

namespace plat {
namespace {

// Every blocking bus call in this file waits at most this long.
constexpr int kTimeoutMs = 500;
constexpr const char* kService = "org.freedesktop.Notifications";

// The recorder state below is read and written only under this mutex.
std::mutex g_recordMutex;  // guards the recorder
bool g_record = false;
std::vector<std::pair<std::string, std::string>> g_recorded;

// A private connection has to be closed before its last reference is dropped.
struct ConnectionClose {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection keeps this code from sharing, or closing, any other connection in the
// process.
Connection OpenSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return nullptr;
  DBusError err;
  dbus_error_init(&err);
  Connection c(dbus_connection_open_private(address, &err));
  // A failed registration counts as having no bus.
  if (c && !dbus_bus_register(c.get(), &err)) c.reset();
  dbus_error_free(&err);
  return c;
}

// Notify is sent only to a service that already has an owner. Any error, timeout or missing reply
// leaves `has` false.
bool ServiceRuns(DBusConnection* c) {
  Message call(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "NameHasOwner"));
  if (!call) return false;
  const char* name = kService;
  dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusError err;
  dbus_error_init(&err);
  Message reply(dbus_connection_send_with_reply_and_block(c, call.get(), kTimeoutMs, &err));
  dbus_bool_t has = FALSE;
  if (reply) dbus_message_get_args(reply.get(), &err, DBUS_TYPE_BOOLEAN, &has, DBUS_TYPE_INVALID);
  dbus_error_free(&err);
  return has;
}

// The service may read the body as markup: its special characters are escaped.
std::string Escaped(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

void Notify(DBusConnection* c, const std::string& title, const std::string& body) {
  Message call(dbus_message_new_method_call(kService, "/org/freedesktop/Notifications", kService, "Notify"));
  if (!call) return;
  const char* app = "Tessaly";
  const char* icon = "";
  const char* summary = title.c_str();
  const char* text = body.c_str();
  // A replaces id of 0 asks for a new notification, and a timeout of -1 leaves the expiry to the
  // server.
  dbus_uint32_t replaces = 0;
  dbus_int32_t timeout = -1;
  DBusMessageIter args, actions, hints;
  dbus_message_iter_init_append(call.get(), &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
  // The empty actions and hints arrays are still required by the method's signature.
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions);
  dbus_message_iter_close_container(&args, &actions);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
  dbus_message_iter_close_container(&args, &hints);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
  DBusError err;
  dbus_error_init(&err);
  // The reply is only waited for and then dropped, and errors are discarded.
  Message reply(dbus_connection_send_with_reply_and_block(c, call.get(), kTimeoutMs, &err));
  dbus_error_free(&err);
}

}  // namespace

void ShowBalloon(const std::string& title, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    // In record mode nothing reaches the bus, and the lock is released before any bus work.
    if (g_record) {
      g_recorded.emplace_back(title, text);
      return;
    }
  }
  Connection c = OpenSessionBus();
  if (!c || !ServiceRuns(c.get())) return;
  // Only the body is escaped; the title is sent as plain converted text.
  Notify(c.get(), Cp1252ToUtf8(title), Escaped(Cp1252ToUtf8(text)));
}

namespace testing {

void RecordBalloons(bool record) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_record = record;
  // Switching recording on or off discards earlier records.
  g_recorded.clear();
}

std::vector<std::pair<std::string, std::string>> RecordedBalloons() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  // The caller gets a copy taken under the lock.
  return g_recorded;
}

}  // namespace testing
}  // namespace plat
