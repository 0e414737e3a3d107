// The deployment settings: read from deployment.ini, refused while others may read a secret or change it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/shell/Deployment.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "vendor/VendorCertificates.h"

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

// One case of what deployment.ini names: `arrange` makes the files in a private scratch folder and returns the
// settings that name them; `refused` is the path the refusal names (relative to that folder; empty: loaded).
struct Named {
  const char* what;
  std::function<std::string(const testsupport::TempDir&)> arrange;
  const char* refused;
};

class NamedFilesTest : public DeploymentTest {
 protected:
  static constexpr uid_t kOther = 4242;
  void Check(const Named& c) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir scratch("named");
    const std::string ini = Write("[Vendor]\nHost=h\nGuestAccount=invite\n" + c.arrange(scratch), 0600);
    const bool refused = *c.refused != 0;
    EXPECT_EQ(LoadDeployment(ini.c_str(), settings_, message_),
              refused ? DeploymentStatus::Refused : DeploymentStatus::Loaded);
    EXPECT_EQ(settings_.host.IsEmpty(), refused);
    if (refused)
      EXPECT_NE(std::string(message_.GetData()).find(scratch.File(c.refused)), std::string::npos) << message_.GetData();
  }
  static std::string Folder(const testsupport::TempDir& d, const char* name, mode_t mode) {
    const std::string path = d.MakeDir(name);
    chmod(path.c_str(), mode);
    return path;
  }
};

// The certificates and the certificate folder it names, and every folder above them, must be as closed to others
// as the file itself: a folder others may write passes only with the sticky bit (as /tmp), and not when the file
// it should hold is missing (another could make it). A link is followed, and its own folder counts too.
TEST_F(NamedFilesTest, WhatItNamesAndTheFoldersAboveAreClosedToOthers) {
  const Named cases[] = {
      {"all private",
       [](const auto& d) {
         return "CodeSigningCertificate=" + d.Write("sign.pem", "c") + "\nCAFile=" + d.Write("ca.pem", "c") +
                "\nClientCertificateFolder=" + Folder(d, "certs", 0700) + "\n[CrashMail]\nCAFile=" +
                d.Write("relay.pem", "c") + "\n";
       },
       ""},
      {"a certificate in a folder others may write",
       [](const auto& d) {
         Folder(d, "open", 0777);
         return "CodeSigningCertificate=" + d.Write("open/sign.pem", "c") + "\n";
       },
       "open"},
      {"a group that may write the folder",
       [](const auto& d) {
         Folder(d, "group", 0775);
         return "CAFile=" + d.Write("group/ca.pem", "c") + "\n";
       },
       "group"},
      {"a folder others may write with the sticky bit",
       [](const auto& d) {
         Folder(d, "sticky", 01777);
         return "CodeSigningCertificate=" + d.Write("sticky/sign.pem", "c") + "\n";
       },
       ""},
      {"a certificate missing from a sticky folder",
       [](const auto& d) { return "CodeSigningCertificate=" + Folder(d, "sticky", 01777) + "/sign.pem\n"; }, "sticky"},
      {"a certificate missing from a private folder",
       [](const auto& d) { return "CodeSigningCertificate=" + Folder(d, "private", 0700) + "/sign.pem\n"; }, ""},
      {"the relay's authorities of mode 0666",
       [](const auto& d) { return "[CrashMail]\nRelay=r\nCAFile=" + d.Write("relay.pem", "c", 0666) + "\n"; },
       "relay.pem"},
      {"a client certificate folder others may write",
       [](const auto& d) { return "ClientCertificateFolder=" + Folder(d, "certs", 0777) + "\n"; }, "certs"},
      {"a private link to a certificate in a folder others may write",
       [](const auto& d) {
         Folder(d, "open", 0777);
         const std::string link = d.File("sign.pem");
         EXPECT_EQ(symlink(d.Write("open/sign.pem", "c").c_str(), link.c_str()), 0);
         return "CodeSigningCertificate=" + link + "\n";
       },
       "open"},
      {"a link in a folder others may write",
       [](const auto& d) {
         const std::string link = Folder(d, "open", 0777) + "/sign.pem";
         EXPECT_EQ(symlink(d.Write("sign.pem", "c").c_str(), link.c_str()), 0);
         return "CodeSigningCertificate=" + link + "\n";
       },
       "open"},
  };
  for (const Named& c : cases) Check(c);
}

// Each file the client certificate folder offers (in its own store or another's) is checked as a certificate
// deployment.ini names, and must be an ordinary file; one that holds a private key must be closed to reading by
// group and others too, as ssh asks of its keys. Files that start with "." and files without a key offer nothing.
TEST_F(NamedFilesTest, EachFileTheCertificateFolderOffersIsClosedToOthers) {
  static const vendor::Identity client = vendor::MakeIdentity("studio user", "Tessaly studio", vendor::Role::Client,
                                                              nullptr);
  static const std::string withKey = vendor::CertificatePem(client) + vendor::KeyPem(client);
  // The folder "certs" (0700) with one file of the mode at name, the folder line for deployment.ini.
  auto offering = [](const char* name, const std::string& text, mode_t mode) {
    return [=](const testsupport::TempDir& d) {
      Folder(d, "certs", 0700);
      if (std::strchr(name, '/')) Folder(d, "certs/CA", 0700);
      EXPECT_TRUE(vendor::WriteFileMode(d.File(std::string("certs/") + name), text, mode));
      return "ClientCertificateFolder=" + d.File("certs") + "\n";
    };
  };
  const struct {
    Named named;
    const char* traced;  // what the trace says of the refusal
  } cases[] = {
      {{"a private certificate with its key", offering("studio.pem", withKey, 0600), ""}, ""},
      {{"a certificate with its key others may write", offering("studio.pem", withKey, 0666), "certs/studio.pem"},
       "modifiable par d'autres"},
      {{"a certificate with its key others may read", offering("studio.pem", withKey, 0644), "certs/studio.pem"},
       "lisible par d'autres"},
      {{"a certificate without a key others may read", offering("authority.pem", vendor::CertificatePem(client), 0644),
        ""},
       ""},
      {{"another store's file others may write", offering("CA/studio.pem", withKey, 0646), "certs/CA/studio.pem"},
       "modifiable par d'autres"},
      {{"a hidden file others may write", offering(".studio.pem", withKey, 0666), ""}, ""},
      {{"a private link to a file others may write",
        [](const testsupport::TempDir& d) {
          const std::string folder = Folder(d, "certs", 0700);
          EXPECT_TRUE(vendor::WriteFileMode(d.File("open.pem"), withKey, 0666));
          EXPECT_EQ(symlink(d.File("open.pem").c_str(), (folder + "/studio.pem").c_str()), 0);
          return "ClientCertificateFolder=" + folder + "\n";
        },
        "open.pem"},
       "modifiable par d'autres"},
      {{"a FIFO",
        [](const testsupport::TempDir& d) {
          const std::string folder = Folder(d, "certs", 0700);
          EXPECT_EQ(mkfifo((folder + "/studio.pem").c_str(), 0600), 0);
          return "ClientCertificateFolder=" + folder + "\n";
        },
        "certs/studio.pem"},
       "pas un fichier ordinaire"},
  };
  for (const auto& c : cases) {
    testsupport::TraceCapture trace;
    Check(c.named);
    if (*c.traced) EXPECT_TRUE(trace.Contains(c.traced)) << c.named.what << trace.Text();
  }
}

// Files and folders of another user are refused wherever they stand: the file itself, a certificate, a folder
// above one, a link to one. Making them takes the right to give files away (the tests run as root in CI).
TEST_F(NamedFilesTest, WhatAnotherUserOwnsIsRefused) {
  const std::string probe = dir_.Write("probe", "");
  if (lchown(probe.c_str(), kOther, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "files cannot be given away here";
  const Named cases[] = {
      {"a certificate of another user",
       [](const auto& d) {
         const std::string sign = d.Write("sign.pem", "c");
         EXPECT_EQ(lchown(sign.c_str(), kOther, static_cast<gid_t>(-1)), 0);
         return "CodeSigningCertificate=" + sign + "\n";
       },
       "sign.pem"},
      {"a folder of another user",
       [](const auto& d) {
         const std::string folder = Folder(d, "theirs", 0755);
         const std::string ca = d.Write("theirs/ca.pem", "c");
         EXPECT_EQ(lchown(folder.c_str(), kOther, static_cast<gid_t>(-1)), 0);
         return "[CrashMail]\nCAFile=" + ca + "\n";
       },
       "theirs"},
      {"a link of another user in a sticky folder",
       [](const auto& d) {
         const std::string link = Folder(d, "sticky", 01777) + "/sign.pem";
         EXPECT_EQ(symlink(d.Write("sign.pem", "c").c_str(), link.c_str()), 0);
         EXPECT_EQ(lchown(link.c_str(), kOther, static_cast<gid_t>(-1)), 0);
         return "CodeSigningCertificate=" + link + "\n";
       },
       "sticky/sign.pem"},
  };
  for (const Named& c : cases) Check(c);
  // deployment.ini itself.
  const std::string ini = Write("[Vendor]\nHost=h\n", 0600);
  ASSERT_EQ(lchown(ini.c_str(), kOther, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(LoadDeployment(ini.c_str(), settings_, message_), DeploymentStatus::Refused);
  EXPECT_NE(std::string(message_.GetData()).find(ini), std::string::npos) << message_.GetData();
  EXPECT_TRUE(settings_.host.IsEmpty());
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

// What the file names is read only when it is an ordinary file of a settings file's size; ports are whole
// numbers from 1 to 65535. Each refusal is prompt and traced.
TEST_F(DeploymentTest, HostileFilesAndPortsKeepTheDefaults) {
  const testsupport::HostileFiles files(dir_, ".ini", "[Vendor]\nGuestAccount=invite\n", std::uint64_t(64) << 20);
  const struct {
    std::string path;
    DeploymentStatus status;
    const char* traced;
  } cases[] = {
      {files.fifo, DeploymentStatus::Missing, "pas un fichier ordinaire"},
      {files.zero, DeploymentStatus::Missing, "pas un fichier ordinaire"},
      {files.huge, DeploymentStatus::Missing, "trop grand"},
      {dir_.Write("https.ini", "[Vendor]\nHttpsPort=4294975739\n", 0600), DeploymentStatus::Loaded, "HttpsPort"},
      {dir_.Write("mail.ini", "[CrashMail]\nPort=4294969761\n", 0600), DeploymentStatus::Loaded, "] Port"},
      {dir_.Write("http.ini", "[Vendor]\nHttpPort=8080x\n", 0600), DeploymentStatus::Loaded, "HttpPort"},
  };
  for (const auto& c : cases) {
    testsupport::TraceCapture trace;
    ASSERT_TRUE(testsupport::EndsWithin(60, [&] { LoadDeployment(c.path.c_str(), settings_, message_); })) << c.path;
    EXPECT_EQ(LoadDeployment(c.path.c_str(), settings_, message_), c.status) << c.path;
    EXPECT_EQ(settings_.httpsPort, 443);
    EXPECT_EQ(settings_.httpPort, 80);
    EXPECT_EQ(settings_.mailPort, 465);
    EXPECT_TRUE(trace.Contains(c.traced)) << c.path << trace.Text();
  }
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
