// A double click on a day of the calendar posts the event to the vendor's service, on the deployment's HTTPS
// port, without holding the studio: the event window says how the post ended.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/EventFrameWnd.h"
#include "app/shell/Deployment.h"
#include "app/shell/UserRecord.h"
#include "appcontrols/calendar/Calandar.h"
#include "foundation/SslConnection.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "app/main/support/MainWindowFixture.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "vendor/FakeVendor.h"

using namespace SkyvaneLib;

namespace {

constexpr const char* kPending = "Envoi de l'\xE9v\xE9nement en cours ...";
constexpr const char* kSent = "L'\xE9v\xE9nement a \xE9t\xE9 envoy\xE9.";
constexpr const char* kFailed = "L'\xE9v\xE9nement n'a pas pu \xEAtre envoy\xE9.";

class CalendarEventTest : public testsupport::MainWindowTest {
 protected:
  void TearDown() override {
    MainWindowTest::TearDown();
    vendor_.reset();
    ApplyDeployment(DeploymentSettings{});
    CSslConnection::SetCAFile("");
    CSslConnection::SetClientCertificateFolder("");
    UserRecord().m_sServer = "";
  }
  // The fake vendor on a port of its own, and the deployment pointing at it.
  void StartVendor() {
    vendor::VendorOptions options;
    options.folder = dir_.path() + "/vendor";
    vendor_ = std::make_unique<vendor::FakeVendor>(options);
    ASSERT_TRUE(vendor_->Running());
    const std::string path = dir_.path() + "/deployment.ini";
    ASSERT_TRUE(vendor_->WriteDeployment(path, "invite"));
    DeploymentSettings settings;
    CStdString message;
    ASSERT_EQ(LoadDeployment(path.c_str(), settings, message), DeploymentStatus::Loaded);
    ApplyDeployment(settings);
    UserRecord().m_sServer = settings.host;
  }
  // The calendar page shown, then a double click on a day of its third week.
  void DoubleClickADay() {
    Click(Control("calandar"));
    CControlUI* calendar = Control("cal_general");
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->IsVisible());
    const RECT r = calendar->GetPos();
    const int x = r.left + (r.right - r.left) * 7 / 14;
    const int y = r.top + 20 + (r.bottom - r.top - 20) * 5 / 12;
    plat::testing::InjectClick(x, y);
    plat::testing::InjectClick(x, y);
    plat::testing::PumpPending();
  }
  void Click(CControlUI* control) {
    ASSERT_NE(control, nullptr);
    const RECT r = control->GetPos();
    plat::testing::InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    plat::testing::PumpPending();
  }
  static CEventFrameWnd* EventWindow() {
    HWND hwnd = ::FindWindowA("EventWindow", nullptr);
    return dynamic_cast<CEventFrameWnd*>(hwnd ? reinterpret_cast<CWindowWnd*>(::GetWindowLongPtr(hwnd, GWLP_USERDATA))
                                              : nullptr);
  }
  // The text the event window shows of its post; "" without the window.
  static std::string EventState() {
    CEventFrameWnd* event = EventWindow();
    CControlUI* state = event ? event->PaintManager().FindControl("event_state") : nullptr;
    return state ? state->GetText().GetData() : "";
  }
  static void CloseEventWindow() {
    CEventFrameWnd* event = EventWindow();
    ASSERT_NE(event, nullptr);
    event->PaintManager().SendNotify(event->PaintManager().FindControl("closebtn"), "click");
    plat::testing::PumpPending();
    EXPECT_EQ(::FindWindowA("EventWindow", nullptr), nullptr);
  }
  // Takes the next connection made to the listener, pumping the UI thread meanwhile; -1 when none comes.
  static int Take(int listener) {
    int client = -1;
    testsupport::PumpUntil([&] {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 0) == 1) client = accept(listener, nullptr, nullptr);
      return client >= 0;
    });
    return client;
  }
  // Whether the studio's side of a connection has closed it.
  static bool ClosedByTheStudio(int client) {
    pollfd p{client, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1;
  }

  testsupport::TempDir dir_{"calendar-event"};
  std::unique_ptr<vendor::FakeVendor> vendor_;
};

TEST_F(CalendarEventTest, TheEventGoesToTheServiceOnItsPortAndTheWindowSaysItWasSent) {
  StartVendor();
  Open();
  DoubleClickADay();
  ASSERT_TRUE(vendor_->WaitForRequests(1, 30000));
  const auto requests = vendor_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].secure);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/pro/external_cmd.php");
  EXPECT_EQ(requests[0].body, "event=<?xml version=\"1.0\"?><evenement></evenement>");
  EXPECT_TRUE(testsupport::PumpUntil([] { return EventState() == kSent; })) << EventState();
  EXPECT_TRUE(trace_->Contains("POST EVENT : <reponse><etat>1</etat></reponse>"));
}

// The window says "sent" only when the service answered 2xx with etat 1; any refusal is a failure.
TEST_F(CalendarEventTest, AnEventTheServiceRefusesIsNotSaidSent) {
  const struct {
    int status;
    const char* body;
    const char* shown;
  } cases[] = {
      {200, "<reponse><etat>1</etat></reponse>", kSent},
      {201, "<?xml version=\"1.0\"?><reponse><etat>1</etat></reponse>", kSent},
      {200, "<reponse><etat>0</etat></reponse>", kFailed},
      {200, "<reponse><etat>2</etat></reponse>", kFailed},
      {200, "<reponse><etat>1x</etat></reponse>", kFailed},
      {200, "<reponse><etat>+1</etat></reponse>", kFailed},
      {200, "<reponse></reponse>", kFailed},
      {200, "envoye", kFailed},
      {500, "Internal Server Error", kFailed},
      {500, "<reponse><etat>1</etat></reponse>", kFailed},
      {403, "", kFailed},
      {404, "Not Found", kFailed},
  };
  StartVendor();
  Open();
  size_t posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    vendor_->SetEventAnswer(c.status, c.body);
    DoubleClickADay();
    ASSERT_TRUE(vendor_->WaitForRequests(++posted, 30000));
    EXPECT_TRUE(testsupport::PumpUntil([] { return EventState() != kPending; }));
    EXPECT_EQ(EventState(), c.shown);
    EXPECT_TRUE(trace_->Contains(std::string("POST EVENT : ") + c.body));
    CloseEventWindow();
  }
}

// A service that takes the connection and never answers: the double click returns while the post waits, and the
// window tells its failure once the connection ends.
TEST_F(CalendarEventTest, AServiceThatNeverAnswersHoldsNeitherTheStudioNorTheWindow) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  DeploymentSettings settings;
  settings.host = "127.0.0.1";
  settings.httpsPort = ntohs(address.sin_port);
  ApplyDeployment(settings);
  UserRecord().m_sServer = settings.host;
  Open();
  DoubleClickADay();
  // The studio has gone on: the window waits for the post, whose connection is taken and left unanswered.
  const int client = Take(listener);
  ASSERT_GE(client, 0);
  EXPECT_EQ(EventState(), kPending);
  EXPECT_FALSE(ClosedByTheStudio(client)) << "the post had given up before the studio went on";
  bool pumped = false;
  plat::PostToThread(::GetCurrentThreadId(), [&pumped] { pumped = true; });
  plat::testing::PumpPending();
  EXPECT_TRUE(pumped);
  // The connection ends: the window says so.
  close(client);
  EXPECT_TRUE(testsupport::PumpUntil([] { return EventState() == kFailed; })) << EventState();
  EXPECT_TRUE(trace_->Contains("Error : "));
  CloseEventWindow();
  // A window closed while its post waits ends that post: the connection does not outlive it.
  DoubleClickADay();
  const int second = Take(listener);
  ASSERT_GE(second, 0);
  EXPECT_EQ(EventState(), kPending);
  CloseEventWindow();
  EXPECT_TRUE(testsupport::PumpUntil([&] { return ClosedByTheStudio(second); }));
  close(second);
  close(listener);
}

}  // namespace
