// TessalyFakeVendor: the fake vendor service as a program, so the studio can run against it on one machine.
//   TessalyFakeVendor --folder DIR [--studio STUDIO_FOLDER] [--https-port N] [--http-port N] [--client-certificate]
// It writes its certificates and DIR/deployment.ini, prints its ports and runs until interrupted. Accounts:
// "demo" / "demo" is accepted; the guest name of the deployment it writes is "invite".
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/CheckVersionUI.h"
#include "foundation/MiniVersion.h"
#include "vendor/FakeVendor.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// The studio's component table as the update query lists it: the studio's own version files and libraries,
// with the studio program in place of this one.
std::vector<std::pair<std::string, std::string>> StudioComponents(const std::string& studio) {
  using namespace SkyvaneLib;
  std::vector<std::pair<std::string, std::string>> out;
  CheckVersionUI::SetBaseFolder(studio.c_str());
  CheckVersionUI::GetVersion();
  for (int i = 0; i < CheckVersionUI::GetSizeVersion(); ++i) {
    ParamsFileEx* e = CheckVersionUI::GetVersionAt(i);
    char version[64];
    std::snprintf(version, sizeof version, "%d.%d.%d.%d", e->wVersion[0], e->wVersion[1], e->wVersion[2],
                  e->wVersion[3]);
    out.emplace_back(i == 0 ? "Tessaly" : e->szName, version);
  }
  if (!out.empty()) {
    CMiniVersion program((studio + "Tessaly").c_str());
    WORD parts[4] = {};
    if (program.Init() && program.GetFileVersion(parts)) {
      char version[64];
      std::snprintf(version, sizeof version, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
      out[0].second = version;
    }
    program.Release();
  }
  CheckVersionUI::FreeVersion();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  vendor::VendorOptions options;
  std::string studio;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--folder" && more) options.folder = argv[++i];
    else if (a == "--studio" && more) studio = argv[++i];
    else if (a == "--https-port" && more) options.httpsPort = std::atoi(argv[++i]);
    else if (a == "--http-port" && more) options.httpPort = std::atoi(argv[++i]);
    else if (a == "--client-certificate") options.demandClientCertificate = true;
    else {
      std::fprintf(stderr, "usage: %s --folder DIR [--studio STUDIO_FOLDER] [--https-port N] [--http-port N] "
                           "[--client-certificate]\n", argv[0]);
      return 2;
    }
  }
  if (options.folder.empty()) {
    std::fprintf(stderr, "%s: --folder is required\n", argv[0]);
    return 2;
  }
  vendor::FakeVendor service(options);
  if (!service.Running()) {
    std::fprintf(stderr, "%s: cannot listen on 127.0.0.1\n", argv[0]);
    return 1;
  }
  service.SetAccount("demo", "demo", vendor::Account::Accepted);
  if (!studio.empty()) {
    if (studio.back() != '/') studio += '/';
    service.SetComponents(StudioComponents(studio),
                          "http://127.0.0.1:" + std::to_string(service.HttpPort()) + "/pro/downloadexe.php");
  }
  const std::string deployment = options.folder + "/deployment.ini";
  service.WriteDeployment(deployment, "invite");
  std::printf("fake vendor service: https 127.0.0.1:%d, http 127.0.0.1:%d\n", service.HttpsPort(), service.HttpPort());
  std::printf("deployment settings: %s (copy it beside the studio)\n", deployment.c_str());
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!g_stop) usleep(200000);
  return 0;
}
