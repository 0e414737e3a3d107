/*
 * TestPki's constructor runs openssl to make two certificate authorities and two server
 * certificates in its own temporary folder. SmtpPeer starts python3 with the peer script, passing
 * the mode, the certificate and key, the output folder, the credentials and any excluded
 * mechanisms. It then reads the peer's standard output until the first line, expected as "PORT
 * <n>". On any failure port() stays 0, which every test checks. The destructor closes the peer's
 * input, waits a bounded time, and only then sends SIGTERM.
 */
#include "services/smtp/support/SmtpPeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Programs.h"

extern char** environ;

#ifndef SMTP_PEER_SCRIPT
// The build supplies the peer script path; without it, an empty argument is passed.
#define SMTP_PEER_SCRIPT ""
#endif

namespace smtptest {

namespace {

// Runs the program with quiet output and returns its exit status, which callers compare with 0.
int Run(std::vector<std::string> args) { return testsupport::RunProgram(std::move(args), testsupport::Output::Quiet); }

}  // namespace

TestPki::TestPki() {
  const std::string d = dir.path();
  ok = MakeCa("ca") && MakeCa("otherca") && MakeServer("server", "ca", "IP:127.0.0.1") &&
       MakeServer("wronghost", "ca", "DNS:other.test");
}

// A self-signed P-256 authority with an unencrypted key, valid for two days and marked as a CA
// that may sign certificates.
bool TestPki::MakeCa(const std::string& name) {
  return Run({"openssl",
              "req",
              "-x509",
              "-newkey",
              "ec",
              "-pkeyopt",
              "ec_paramgen_curve:P-256",
              "-nodes",
              "-keyout",
              Path(name + ".key"),
              "-out",
              Path(name + ".pem"),
              "-days",
              "2",
              "-subj",
              "/CN=Tessaly Test " + name,
              "-addext",
              "basicConstraints=critical,CA:TRUE",
              "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"}) == 0;
}
// Writes the extension file first, then the key and signing request, then signs with the
// authority's key; -CAcreateserial makes the serial file as needed.
bool TestPki::MakeServer(const std::string& name, const std::string& ca, const std::string& altName) {
  std::ofstream(Path(name + ".ext")) << "subjectAltName=" << altName
                                     << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  return Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
              Path(name + ".key"), "-out", Path(name + ".csr"), "-subj", "/CN=" + name}) == 0 &&
         Run({"openssl", "x509", "-req", "-in", Path(name + ".csr"), "-CA", Path(ca + ".pem"), "-CAkey",
              Path(ca + ".key"), "-CAcreateserial", "-out", Path(name + ".pem"), "-days", "2", "-extfile",
              Path(name + ".ext")}) == 0;
}
SmtpPeer::SmtpPeer(const TestPki& pki, const std::string& mode, const std::string& cert, const std::string& outDir,
                   const std::vector<std::string>& exclude) {
  // in carries the peer's standard input and out its standard output. O_CLOEXEC keeps the parent's
  // ends out of the child; the dup2 copies onto 0 and 1 do not carry that flag, so they survive
  // the exec.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return;
  }
  std::vector<std::string> args = {"/usr/bin/python3",
                                   SMTP_PEER_SCRIPT,
                                   "--mode",
                                   mode,
                                   "--cert",
                                   pki.Path(cert + ".pem"),
                                   "--key",
                                   pki.Path(cert + ".key"),
                                   "--out",
                                   outDir,
                                   "--user",
                                   kUser,
                                   "--password",
                                   kPassword};
  // Each excluded mechanism is passed as its own --exclude pair.
  for (const auto& m : exclude) args.insert(args.end(), {"--exclude", m});
  std::vector<char*> argv;
  // argv points into the strings of args, so args must outlive posix_spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // When the spawn fails, m_pid -1 skips the read loop below and the destructor's wait.
  if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent keeps only the write end of the peer's input; closing it is how the peer is
  // stopped.
  m_input = in[1];
  // "PORT <n>" once it listens.
  std::string text;
  // Up to 300 polls of 100 ms, about 30 s, wait for one full line. A read of 0, meaning the child
  // closed its output, ends the loop early.
  for (int round = 0; m_pid > 0 && round < 300 && text.find('\n') == std::string::npos; ++round) {
    pollfd pfd{out[0], POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, size_t(got));
  }
  ::close(out[0]);
  // Any other first output leaves m_port at 0; stoi reads the digits after "PORT ".
  if (text.rfind("PORT ", 0) == 0) m_port = uint16_t(std::stoi(text.substr(5)));
}

// Closing the input asks the peer to stop. waitpid is then polled 200 times at 50 ms, about 10 s,
// before SIGTERM and a blocking wait that reaps the child.
SmtpPeer::~SmtpPeer() {
  if (m_input >= 0) ::close(m_input);
  if (m_pid <= 0) return;
  for (int round = 0; round < 200; ++round) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    // A poll with no descriptors serves as a 50 ms sleep.
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 50);
  }
  ::kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
}

}  // namespace smtptest
