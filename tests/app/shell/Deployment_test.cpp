// The deployment settings: read from deployment.ini, refused while others may read a secret or change it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/shell/Deployment.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

namespace {

using namespace SkyvaneLib;

class DeploymentTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text, mode_t mode) {
    const std::string path = dir_.Write("deployment.ini", text);
    chmod(path.c_str(), mode);
    return path;
  }
  testsupport::TempDir dir_;
  DeploymentSettings settings_;
  CStdString message_;
};

const char* const kFull =
    "[Vendor]\nHost=vendor.example\nHttpsPort=8443\nHttpPort=8080\nLoginCode=0123456789abcdef0123456789abcdef\n"
    "UpdateCode=fedcba9876543210fedcba9876543210\nGuestAccount=invite\nCodeSigningCertificate=/etc/tessaly/sign.pem\n"
    "ClientCertificateFolder=/home/op/certs\nCAFile=/etc/tessaly/ca.pem\n"
    "[CrashMail]\nRelay=smtp.example\nPort=587\nSecurity=STARTTLS\nLogin=studio\nPassword=s3cret\n"
    "Sender=studio@example\nRecipient=support@example\n";

TEST_F(DeploymentTest, APrivateFileGivesEverySetting) {
  ASSERT_EQ(LoadDeployment(Write(kFull, 0600).c_str(), settings_, message_), DeploymentStatus::Loaded);
  EXPECT_EQ(settings_.host, "vendor.example");
  EXPECT_EQ(settings_.httpsPort, 8443);
  EXPECT_EQ(settings_.httpPort, 8080);
  EXPECT_EQ(settings_.loginCode, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(settings_.updateCode, "fedcba9876543210fedcba9876543210");
  EXPECT_EQ(settings_.guestAccount, "invite");
  EXPECT_EQ(settings_.codeSigningCertificate, "/etc/tessaly/sign.pem");
  EXPECT_EQ(settings_.clientCertificateFolder, "/home/op/certs");
  EXPECT_EQ(settings_.caFile, "/etc/tessaly/ca.pem");
  EXPECT_EQ(settings_.mailRelay, "smtp.example");
  EXPECT_EQ(settings_.mailPort, 587);
  EXPECT_EQ(settings_.mailSecurity, "STARTTLS");
  EXPECT_EQ(settings_.mailPassword, "s3cret");
  EXPECT_EQ(settings_.mailRecipient, "support@example");
  EXPECT_TRUE(message_.IsEmpty());
}

TEST_F(DeploymentTest, ASecretOthersMayReadIsRefusedWithoutTracingIt) {
  testsupport::TraceCapture trace;
  for (mode_t mode : {0640, 0604, 0644}) {
    EXPECT_EQ(LoadDeployment(Write(kFull, mode).c_str(), settings_, message_), DeploymentStatus::Refused) << mode;
    EXPECT_TRUE(settings_.host.IsEmpty());
    EXPECT_TRUE(settings_.loginCode.IsEmpty());
    EXPECT_NE(std::string(message_.GetData()).find("chmod 600"), std::string::npos);
  }
  EXPECT_FALSE(trace.Contains("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(trace.Contains("s3cret"));
  // Without a secret a readable file is fine.
  EXPECT_EQ(LoadDeployment(Write("[Vendor]\nHost=h\nGuestAccount=invite\n", 0644).c_str(), settings_, message_),
            DeploymentStatus::Loaded);
  EXPECT_EQ(settings_.guestAccount, "invite");
}

// The file and the certificates it names decide whose installers run and which service is trusted: none of them
// may be one that others can change.
TEST_F(DeploymentTest, AFileOthersMayWriteIsRefused) {
  const std::string sign = dir_.Write("sign.pem", "certificate");
  const std::string ca = dir_.Write("ca.pem", "authority");
  const std::string text =
      "[Vendor]\nHost=h\nGuestAccount=invite\nCodeSigningCertificate=" + sign + "\nCAFile=" + ca + "\n";
  const std::string ini = dir_.File("deployment.ini");
  const std::string none;
  const struct {
    mode_t ini, sign, ca;
    const std::string& refused;  // the file the refusal names; empty: loaded
  } cases[] = {
      {0620, 0644, 0644, ini}, {0602, 0644, 0644, ini}, {0644, 0664, 0644, sign},
      {0644, 0644, 0646, ca},   {0644, 0644, 0644, none},
  };
  for (const auto& c : cases) {
    Write(text, c.ini);
    chmod(sign.c_str(), c.sign);
    chmod(ca.c_str(), c.ca);
    EXPECT_EQ(LoadDeployment(ini.c_str(), settings_, message_),
              c.refused.empty() ? DeploymentStatus::Loaded : DeploymentStatus::Refused)
        << std::oct << c.ini << " " << c.sign << " " << c.ca;
    EXPECT_EQ(settings_.codeSigningCertificate.IsEmpty(), !c.refused.empty());
    if (!c.refused.empty())
      EXPECT_NE(std::string(message_.GetData()).find(c.refused), std::string::npos) << message_.GetData();
  }
}

TEST_F(DeploymentTest, MissingFileAndBadValuesKeepTheDefaults) {
  EXPECT_EQ(LoadDeployment(dir_.File("none.ini").c_str(), settings_, message_), DeploymentStatus::Missing);
  EXPECT_EQ(settings_.httpsPort, 443);
  EXPECT_EQ(settings_.mailPort, 465);
  EXPECT_EQ(settings_.mailSecurity, "TLS");
  EXPECT_TRUE(settings_.guestAccount.IsEmpty());  // nobody is a guest
  testsupport::TraceCapture trace;
  ASSERT_EQ(LoadDeployment(Write("[Vendor]\nHttpsPort=70000\nHttpPort=-1\nLoginCode=ABC\n", 0600).c_str(), settings_,
                           message_),
            DeploymentStatus::Loaded);
  EXPECT_EQ(settings_.httpsPort, 443);
  EXPECT_EQ(settings_.httpPort, 80);
  EXPECT_TRUE(trace.Contains("LoginCode n'a pas la forme"));
  EXPECT_FALSE(trace.Contains("=ABC"));
}

TEST_F(DeploymentTest, TheShippedExampleIsAGuestRunWithoutAService) {
  const std::string example = testsupport::ReadFile(TESSALY_SOURCE_FOLDER "deployment.ini.example");
  ASSERT_FALSE(example.empty());
  ASSERT_EQ(LoadDeployment(Write(example, 0644).c_str(), settings_, message_), DeploymentStatus::Loaded);
  EXPECT_EQ(settings_.guestAccount, "invite");
  EXPECT_TRUE(settings_.host.IsEmpty());
  EXPECT_EQ(settings_.httpsPort, 443);
  EXPECT_FALSE(settings_.HoldsSecret());
}

TEST(AccessCodeTest, ThirtyTwoLowerCaseHexadecimalDigits) {
  EXPECT_TRUE(IsAccessCode("0123456789abcdef0123456789abcdef"));
  for (const char* bad : {"", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde",
                          "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg"})
    EXPECT_FALSE(IsAccessCode(bad)) << bad;
  EXPECT_FALSE(IsAccessCode(nullptr));
}

}  // namespace
