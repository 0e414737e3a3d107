// The shell windows against the fake vendor service: a service of the test's own (its certificates in a scratch
// folder) and the studio's deployment settings pointing at it, read the way start-up reads them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/Deployment.h"
#include "app/shell/PasswordDigest.h"
#include "foundation/CheckVersionUI.h"
#include "foundation/SslConnection.h"
#include "app/shell/support/ShellTestKit.h"
#include "support/Ports.h"
#include "support/TempDir.h"
#include "vendor/FakeVendor.h"

namespace shelltest {

class VendorTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartVendor(false);
  }
  void TearDown() override {
    vendor_.reset();
    CSslConnection::SetCAFile("");
    CSslConnection::SetClientCertificateFolder("");
    ShellTest::TearDown();
  }
  void StartVendor(bool demandClientCertificate, const std::string& guest = "invite") {
    vendor_.reset();
    vendor::VendorOptions options;
    options.folder = dir_.path() + "/vendor";
    options.demandClientCertificate = demandClientCertificate;
    vendor_ = std::make_unique<vendor::FakeVendor>(options);
    ASSERT_TRUE(vendor_->Running());
    UseDeployment(guest);
  }
  // Writes the service's deployment.ini with `guest`, loads it and makes it this run's settings.
  void UseDeployment(const std::string& guest) {
    const std::string path = dir_.path() + "/deployment.ini";
    ASSERT_TRUE(vendor_->WriteDeployment(path, guest));
    DeploymentSettings settings;
    CStdString message;
    ASSERT_EQ(LoadDeployment(path.c_str(), settings, message), DeploymentStatus::Loaded);
    ApplyDeployment(settings);
    UserRecord().m_sServer = settings.host;
  }
  // The components of this process's version table that have a name (the service knows only real files), the
  // `newer`-th of them with a newer version when `newer` >= 0.
  static std::vector<std::pair<std::string, std::string>> Components(int newer = -1) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < CheckVersionUI::GetSizeVersion(); ++i) {
      const ParamsFileEx* e = CheckVersionUI::GetVersionAt(i);
      if (!e->szName[0]) continue;
      const bool bump = static_cast<int>(out.size()) == newer;
      char version[64];
      std::snprintf(version, sizeof version, "%d.%d.%d.%d", e->wVersion[0], e->wVersion[1], e->wVersion[2],
                    e->wVersion[3] + (bump ? 1 : 0));
      out.emplace_back(e->szName, version);
    }
    return out;
  }
  std::string DownloadLink() const {
    return "http://127.0.0.1:" + std::to_string(vendor_->HttpPort()) + "/pro/downloadexe.php";
  }
  // A port on which nothing listens.
  static int ClosedPort() { return testsupport::ClosedLoopbackPort(); }

  testsupport::TempDir dir_;
  std::unique_ptr<vendor::FakeVendor> vendor_;
};

}  // namespace shelltest
