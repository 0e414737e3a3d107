// The login window's worker against the fake vendor service: the busy state, acceptance, the status lines, one
// worker at a time, the guest rule, and a window closed while its worker waits for the service.
#include <chrono>
#include <string>

#include "app/shell/LoginFrameWnd.h"
#include "app/shell/support/LoginWindow.h"
#include "app/shell/support/VendorFixture.h"

namespace {

using namespace shelltest;

class LoginWorkerTest : public VendorTest {
 protected:
  void SetUp() override {
    VendorTest::SetUp();
    login_ = OpenLogin();
    ASSERT_NE(login_, nullptr);
    Pump();
  }
  void TearDown() override {
    login_.reset();
    VendorTest::TearDown();
  }
  CPaintManagerUI& pm() { return login_->PaintManager(); }
  void Fill(const char* account, const char* password) {
    pm().FindControl("accountedit")->SetText(account);
    pm().FindControl("pwdedit")->SetText(password);
  }
  // Runs one login to its end; whether the window closed.
  bool LogIn(const char* account, const char* password) {
    Fill(account, password);
    Click(pm(), "loginBtn");
    EXPECT_TRUE(PumpUntil([&] { return !login_->LoginRunning(); }));
    Pump();
    return !IsWindow(login_->GetHWND());
  }
  std::unique_ptr<CLoginFrameWnd> login_;
};

TEST_F(LoginWorkerTest, AnAcceptedAccountLogsInAndClosesTheWindow) {
  vendor_->SetAccount("marie", "secret", vendor::Account::Accepted);
  vendor_->HoldReplies(true);
  Fill("marie", "secret");
  Click(pm(), "loginBtn");
  // Busy while the worker asks.
  EXPECT_TRUE(Visible(pm(), "flash_process_login"));
  EXPECT_FALSE(Enabled(pm(), "loginBtn"));
  EXPECT_NE(Text(pm(), "infolog").find("Identification en cours ..."), std::string::npos);
  vendor_->HoldReplies(false);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(login_->GetHWND()); }));
  EXPECT_TRUE(UserRecord().m_bLogged);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(LoginWorkerTest, RefusalsShowTheirStatusAndTheWindowStaysReady) {
  const struct {
    const char* login;
    vendor::Account answer;
    const char* status;
  } cases[] = {
      {"refuse", vendor::Account::Refused, "Veuillez vérifier vos paramètres de connexion."},
      {"nouveau", vendor::Account::NotValidated, "Veuillez valider votre compte."},
      {"ancien", vendor::Account::NewerVersion, "Veuillez télécharger la dernère version."},
      {"coupe", vendor::Account::Dropped, "Veuillez vérifier votre connexion internet."},
  };
  for (const auto& c : cases) {
    vendor_->SetAccount(c.login, "pw", c.answer);
    EXPECT_FALSE(LogIn(c.login, "pw")) << c.login;
    EXPECT_NE(Text(pm(), "infolog").find(c.status), std::string::npos) << c.login << ": " << Text(pm(), "infolog");
    EXPECT_FALSE(Visible(pm(), "flash_process_login"));
    EXPECT_TRUE(Enabled(pm(), "loginBtn"));
    EXPECT_FALSE(UserRecord().m_bLogged);
  }
  // An empty password never reaches the service.
  const size_t before = vendor_->Requests().size();
  EXPECT_FALSE(LogIn("refuse", ""));
  EXPECT_EQ(vendor_->Requests().size(), before);
  EXPECT_NE(Text(pm(), "infolog").find("Veuillez vérifier vos paramètres"), std::string::npos);
}

// Only the service's own answer counts: a server's error page is no answer, whatever it says, and a state that
// is not a plain number accepts nobody.
TEST_F(LoginWorkerTest, AnErrorStatusOrAStateThatIsNotANumberLogsNobodyIn) {
  const struct {
    int status;
    const char* etat;
    const char* shown;
  } cases[] = {
      {500, "1", "Veuillez vérifier votre connexion internet."},
      {404, "1", "Veuillez vérifier votre connexion internet."},
      {302, "1", "Veuillez vérifier votre connexion internet."},
      {500, "0", "Veuillez vérifier votre connexion internet."},
      {200, "1x", "Veuillez vérifier vos paramètres de connexion."},
      {200, "+1", "Veuillez vérifier vos paramètres de connexion."},
      {200, "1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.etat);
    vendor_->SetQueryStatus(c.status);
    vendor_->SetAccountState("marie", "secret", c.etat);
    UserRecord().m_bLogged = false;
    if (!IsWindow(login_->GetHWND())) login_ = OpenLogin();
    EXPECT_EQ(LogIn("marie", "secret"), c.shown == nullptr);
    EXPECT_EQ(UserRecord().m_bLogged, c.shown == nullptr);
    if (c.shown) EXPECT_NE(Text(pm(), "infolog").find(c.shown), std::string::npos) << Text(pm(), "infolog");
  }
}

TEST_F(LoginWorkerTest, OneWorkerAtATimeWhateverIsClickedOrPressed) {
  vendor_->SetAccount("marie", "secret", vendor::Account::Refused);
  vendor_->HoldReplies(true);
  Fill("marie", "secret");
  Click(pm(), "loginBtn");
  Click(pm(), "loginBtn");
  pm().FindControl("pwdedit")->SetFocus();
  Key(VK_RETURN);
  ASSERT_TRUE(vendor_->WaitForRequests(1, 30000));
  vendor_->HoldReplies(false);
  ASSERT_TRUE(PumpUntil([&] { return !login_->LoginRunning(); }));
  Pump();
  EXPECT_EQ(vendor_->Requests().size(), 1u);
  // Return with both fields filled logs in as the button does.
  Key(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return vendor_->Requests().size() == 2 && !login_->LoginRunning(); }));
}

TEST_F(LoginWorkerTest, TheGuestNameIsLetInByteForByteEvenWithoutTheService) {
  vendor_.reset();  // the service is down
  const struct {
    const char* guest;
    const char* typed;
    bool admitted;
  } cases[] = {
      {"invite", "invite", true},  {"invite", "Invite", false}, {"invite", "invite ", false},
      {"invite", "invit", false},  {"", "", false},             {"", "invite", false},
  };
  for (const auto& c : cases) {
    DeploymentSettings settings = Deployment();
    settings.guestAccount = c.guest;
    ApplyDeployment(settings);
    UserRecord().m_bLogged = false;
    if (!IsWindow(login_->GetHWND())) login_ = OpenLogin();
    EXPECT_EQ(LogIn(c.typed, "nimporte"), c.admitted) << "'" << c.guest << "' / '" << c.typed << "'";
    EXPECT_EQ(UserRecord().m_bLogged, c.admitted);
  }
}

// Without a vendor host nobody can check an account: one other than the guest is refused as the login's own
// parameters, not blamed on the network, and nothing is asked of any service; the guest comes in.
TEST_F(LoginWorkerTest, WithoutAVendorHostOnlyTheGuestComesIn) {
  UserRecord().m_sServer = "";
  vendor_->SetAccount("marie", "secret", vendor::Account::Accepted);
  EXPECT_FALSE(LogIn("marie", "secret"));
  EXPECT_NE(Text(pm(), "infolog").find("Veuillez vérifier vos paramètres de connexion."), std::string::npos)
      << Text(pm(), "infolog");
  EXPECT_FALSE(UserRecord().m_bLogged);
  EXPECT_TRUE(vendor_->Requests().empty());
  EXPECT_TRUE(LogIn("invite", "nimporte"));
  EXPECT_TRUE(UserRecord().m_bLogged);
}

TEST_F(LoginWorkerTest, ClosingTheWindowCancelsTheWaitingWorkerAndWaitsForIt) {
  vendor_->SetAccount("marie", "secret", vendor::Account::Accepted);
  vendor_->HoldReplies(true);
  Fill("marie", "secret");
  Click(pm(), "loginBtn");
  ASSERT_TRUE(vendor_->WaitForRequests(1, 30000));
  const auto start = std::chrono::steady_clock::now();
  login_.reset();  // start-up deletes the window object once its loop ended
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
  EXPECT_FALSE(UserRecord().m_bLogged);
  vendor_->HoldReplies(false);
}

}  // namespace
