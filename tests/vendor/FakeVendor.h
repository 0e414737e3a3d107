// A fake of the vendor's web service on 127.0.0.1, for the tests and for running the studio without the vendor:
// HTTPS (a certificate authority made at start) for the account query, the update query and the event post,
// plain HTTP for the installer download, an optional client-certificate demand, and a log of every request.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vendor {

// What the service answers an account query, by login name.
enum class Account {
  Accepted,      // etat 1, with a profile
  NotValidated,  // etat 0
  NewerVersion,  // etat 2
  Refused,       // etat -1
  Stated,        // the etat text given by SetAccountState
  NoState,       // a user without etat
  Malformed,     // not XML
  Dropped,       // the connection closes without an answer
};

// What the download answers.
enum class Installer { Signed, Unsigned, WrongSigner, Missing };

struct LoggedRequest {
  bool secure = false;          // came over HTTPS
  std::string method;
  std::string target;           // path and query
  std::string body;
  std::string clientSubject;    // the client certificate's subject, when one was given
  std::string Query(const std::string& key) const;  // a query value, percent-decoded; "" when absent
};

struct VendorOptions {
  std::string folder;                   // where the certificates are written (made when missing)
  int httpsPort = 0;                    // 0: any free port
  int httpPort = 0;
  bool demandClientCertificate = false;
  std::string loginCode = "0123456789abcdef0123456789abcdef";
  std::string updateCode = "fedcba9876543210fedcba9876543210";
};

class FakeVendor {
 public:
  explicit FakeVendor(VendorOptions options);
  ~FakeVendor();
  FakeVendor(const FakeVendor&) = delete;
  FakeVendor& operator=(const FakeVendor&) = delete;

  bool Running() const;
  int HttpsPort() const;
  int HttpPort() const;
  const VendorOptions& Options() const;

  // Files written in the folder: the authority to trust, the vendor's code-signing certificate, and the folder
  // of the client certificate (issued under the unit the studio looks for).
  std::string CAFile() const;
  std::string CodeSigningCertificate() const;
  std::string ClientCertificateFolder() const;
  // A deployment.ini (mode 0600) that points the studio at this service, with `guest` as the guest name.
  bool WriteDeployment(const std::string& path, const std::string& guest) const;

  // An account: its password (compared by digest) and its answer.
  void SetAccount(const std::string& login, const std::string& password, Account answer);
  // An account answered with `etat` as its state's text, whatever it holds ("1x").
  void SetAccountState(const std::string& login, const std::string& password, const std::string& etat);
  // The status the account and update queries are answered with, their bodies unchanged (at start: 200 OK).
  void SetQueryStatus(int status);
  // The components the update query lists (file name, version "a.b.c.d") and its link.
  void SetComponents(std::vector<std::pair<std::string, std::string>> components, const std::string& link);
  // While held, account and update queries wait (until released, or the server ends) before they are answered.
  void HoldReplies(bool hold);
  // What the event post is answered (at start: 200 with etat 1).
  void SetEventAnswer(int status, const std::string& body);
  void SetInstaller(Installer kind, size_t size);
  // The program the signed packages carry.
  void SetInstallerProgram(const std::string& program);

  std::vector<LoggedRequest> Requests() const;
  // How many requests arrived; waits up to `ms` milliseconds for at least `count`.
  bool WaitForRequests(size_t count, int ms) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The password digest the studio sends: lower-case hexadecimal MD5.
std::string PasswordDigestOf(const std::string& password);

}  // namespace vendor
