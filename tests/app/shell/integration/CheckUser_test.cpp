// The account check against the fake vendor service: each answer's result, the request it sends, the secrets it
// never traces, the client certificate, and a service that cannot be reached or trusted.
#include <string>

#include "app/shell/LoginFrameWnd.h"
#include "app/shell/VendorService.h"
#include "support/TraceCapture.h"
#include "app/shell/support/VendorFixture.h"

namespace {

using namespace shelltest;

// Each check opens its own connection and sends the password's digest, never the typed password.
int Check(const std::string& login, const std::string& password) {
  CSslConnection connection;
  const std::string digest = vendor::PasswordDigestOf(password);
  return CheckAccount(connection, login.c_str(), digest.c_str());
}

// Refused, NoState and Malformed all come back as bad parameters. Only Dropped is reported as no
// connection, which keeps the network apart from the account.
TEST_F(VendorTest, EachAnswerOfTheServiceGivesItsResult) {
  const struct {
    const char* login;
    vendor::Account answer;
    int result;
  } cases[] = {
      {"marie", vendor::Account::Accepted, kLoginAccepted},
      {"nouveau", vendor::Account::NotValidated, kLoginNotValidated},
      {"ancien", vendor::Account::NewerVersion, kLoginNewerVersion},
      {"refuse", vendor::Account::Refused, kLoginBadParameters},
      {"sansetat", vendor::Account::NoState, kLoginBadParameters},
      {"casse", vendor::Account::Malformed, kLoginBadParameters},
      {"coupe", vendor::Account::Dropped, kLoginNoConnection},
  };
  for (const auto& c : cases) {
    // Every account has the same password, so only the answer set for each login differs between
    // cases.
    vendor_->SetAccount(c.login, "secret", c.answer);
    EXPECT_EQ(Check(c.login, "secret"), c.result) << c.login;
  }
  // A wrong password gets the same bad-parameters result as a refused account.
  EXPECT_EQ(Check("marie", "wrong"), kLoginBadParameters);
  // The accepted answer stays in the user record.
  EXPECT_EQ(Check("marie", "secret"), kLoginAccepted);
  // After the accepted check, the login XML holds a user element whose pseudo child is the checked
  // name.
  CXMLElement* user = ChildElement(UserRecord().m_pXmlLogin->GetRoot(), "user");
  EXPECT_STREQ(ElementText(ChildElement(user, "pseudo")), "marie");
  // Nothing to ask without a name or a password.
  const size_t before = vendor_->Requests().size();
  // An empty name is refused before any request is made, so the count taken above must not move.
  EXPECT_EQ(Check("", "secret"), kLoginBadParameters);
  CSslConnection connection;
  // CheckAccount is called directly so that the password argument itself is empty, not a digest of
  // an empty string.
  EXPECT_EQ(CheckAccount(connection, "marie", ""), kLoginBadParameters);
  EXPECT_EQ(vendor_->Requests().size(), before);
}

TEST_F(VendorTest, TheRequestCarriesTheCodeTheNameTheDigestAndTheVersionAndNoSecretIsTraced) {
  testsupport::TraceCapture trace;
  // A name with &, = and a space has to be escaped in the query. Query("login") reads it back
  // whole only if none of them acted as a separator.
  vendor_->SetAccount("a&b=c d", "mot de passe", vendor::Account::Accepted);
  EXPECT_EQ(Check("a&b=c d", "mot de passe"), kLoginAccepted);
  const auto requests = vendor_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const vendor::LoggedRequest& r = requests[0];
  EXPECT_TRUE(r.secure);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.Query("code"), vendor_->Options().loginCode);
  EXPECT_EQ(r.Query("login"), "a&b=c d");
  EXPECT_EQ(r.Query("pass"), vendor::PasswordDigestOf("mot de passe"));
  EXPECT_EQ(r.Query("version"), ProgramVersionText().GetData());
  // The target starts with the command path and the code, and the other parameters follow in the
  // order login, pass, version.
  EXPECT_EQ(r.target.find("/pro/external_cmd.php?code="), 0u);
  EXPECT_LT(r.target.find("&login="), r.target.find("&pass="));
  EXPECT_LT(r.target.find("&pass="), r.target.find("&version="));
  // The connection is traced, but neither the service code nor the digest may appear in the trace.
  EXPECT_TRUE(trace.Contains("CONNECTION : "));
  EXPECT_FALSE(trace.Contains(vendor_->Options().loginCode));
  EXPECT_FALSE(trace.Contains(vendor::PasswordDigestOf("mot de passe")));
}

TEST_F(VendorTest, AServiceAskingForAClientCertificateGetsTheOneIssuedUnderTheVendorsUnit) {
  // Restarts the service so that it demands a client certificate, and rewrites the deployment for
  // the new instance.
  StartVendor(true);
  vendor_->SetAccount("marie", "secret", vendor::Account::Accepted);
  EXPECT_EQ(Check("marie", "secret"), kLoginAccepted);
  ASSERT_EQ(vendor_->Requests().size(), 1u);
  EXPECT_NE(vendor_->Requests()[0].clientSubject.find("Tessaly studio"), std::string::npos);
  // Without that certificate the service cannot be reached.
  CSslConnection::SetClientCertificateFolder((dir_.path() + "/nothing-here").c_str());
  EXPECT_EQ(Check("marie", "secret"), kLoginNoConnection);
}

TEST_F(VendorTest, AServiceThatCannotBeReachedOrTrustedIsNoConnection) {
  vendor_->SetAccount("marie", "secret", vendor::Account::Accepted);
  CSslConnection::SetCAFile("");  // the system's authorities know nothing of the test's
  EXPECT_EQ(Check("marie", "secret"), kLoginNoConnection);
  // A copy of the current settings whose HTTPS port has nothing listening, which must also end in
  // no connection.
  DeploymentSettings settings = Deployment();
  settings.httpsPort = ClosedPort();
  ApplyDeployment(settings);
  EXPECT_EQ(Check("marie", "secret"), kLoginNoConnection);
}

}  // namespace
