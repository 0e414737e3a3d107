// The program's mail client: composes one MIME message and sends it over SMTP, optionally over TLS and with a
// login. Every failure is an ESmtpClient carrying one integer code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/OpenSslOwners.h"

enum SmtpSecurity { SECURITY_NONE = 0, SECURITY_STARTTLS = 1, SECURITY_SSL = 2 };

class ESmtpClient {
 public:
  explicit ESmtpClient(int code) : m_code(code) {}
  int GetErrorCode() const { return m_code; }

 private:
  int m_code;
};

// The exchanges of a session; each has a row of time-outs, expected reply and error code.
enum SmtpCommand {
  SMTP_GREETING,
  SMTP_EHLO,
  SMTP_AUTH_PLAIN,
  SMTP_AUTH_LOGIN,
  SMTP_AUTH_CRAM_MD5,
  SMTP_AUTH_DIGEST_MD5,
  SMTP_AUTH_USER,
  SMTP_AUTH_PASSWORD,
  SMTP_MAIL_FROM,
  SMTP_RCPT_TO,
  SMTP_DATA,
  SMTP_DATA_BLOCK,
  SMTP_DATA_END,
  SMTP_QUIT,
  SMTP_STARTTLS,
};

struct SmtpCommandEntry {
  SmtpCommand command;
  int sendTimeout;     // seconds; 0: nothing is sent
  int receiveTimeout;  // seconds; 0: no reply is read
  int validReplyCode;
  int errorCode;  // thrown when the reply carries another code
};

const SmtpCommandEntry& SmtpCommandRow(SmtpCommand command);

class CSmtpClient {
 public:
  static constexpr const char* kBoundary = "__MESSAGE__ID__54yg6f6h6y456345";
  static constexpr size_t kBufferSize = 10240;

  CSmtpClient();
  virtual ~CSmtpClient();
  CSmtpClient(const CSmtpClient&) = delete;
  CSmtpClient& operator=(const CSmtpClient&) = delete;

  // A null text counts as the empty text.
  void SetLocalHostName(const char* name);
  void SetSenderMail(const char* address);
  void SetSenderName(const char* name);
  void SetSubject(const char* subject);
  void SetXMailer(const char* mailer);
  void SetReplyTo(const char* address);
  void SetLogin(const char* login);
  void SetPassword(const char* password);
  void SetServerName(const char* server);
  void SetPort(uint16_t port);
  void SetPriority(int priority);  // 2 high, 4 low, anything else normal
  void SetMessageHtml(bool html);
  void SetSecurity(SmtpSecurity security);
  // Certificate authorities trusted besides the system's (PEM file); empty: the system's only.
  void SetCAFile(const char* path);

  void AppendRecipient(const char* address, const char* name = nullptr);
  void AppendCCRecipient(const char* address, const char* name = nullptr);
  void AppendBCCRecipient(const char* address, const char* name = nullptr);
  void AppendBodyLine(const char* text);
  void AppendAttachment(const char* path);
  size_t BodyLineCount() const { return m_bodyLines.size(); }

  const std::string& GetLocalHostName() const { return m_localHostName; }
  bool IsConnected() const { return m_connected; }
  // The text of the last reply read (at most kBufferSize - 1 bytes).
  const std::string& GetLastReply() const { return m_receive; }

  // Sends the message, opening the session first when none is open.
  void SendMail();
  // Connects, reads the greeting, says EHLO, starts TLS as the security asks and logs in.
  bool OpenSession(const char* server, uint16_t port);
  // "QUIT" when connected, then closes the socket; the socket is closed even when the exchange fails.
  void CloseSession();

  // The message header (Bcc recipients are never written into it).
  void BuildHeader(std::string& header);
  // Writes the message content piece by piece, as it is sent after DATA up to the end-of-data line.
  void ComposeMessage(const std::function<void(std::string_view)>& write);

  // Seams for tests: the local time (false: no time), a cap on every network wait, the debugger output.
  using LocalTimeSource = bool (*)(std::tm& now);
  void SetLocalTimeSource(LocalTimeSource source) { m_localTime = source; }
  void SetWaitLimit(int milliseconds) { m_waitLimitMs = milliseconds; }
  // A flag another thread may raise to end the session's waits (a window closed while its mail waits): each wait
  // then ends within a tenth of a second, as on a time-out. Null: none.
  void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
  using DebugOutput = void (*)(const char* text);
  static void SetDebugOutput(DebugOutput output);

 protected:
  void WriteSocket(const SmtpCommandEntry& row, std::string_view text);
  void WriteSsl(const SmtpCommandEntry& row, std::string_view text);
  void ReadSocket(const SmtpCommandEntry& row, std::string& collected);
  void ReadSsl(const SmtpCommandEntry& row, std::string& collected);
  void ReadReply(const SmtpCommandEntry& row);
  void StartSsl();

 private:
  using Recipients = std::vector<std::pair<std::string, std::string>>;  // (display name, address)

  void Write(SmtpCommand command, std::string_view text, bool secret = false);
  void Exchange(SmtpCommand command, std::string_view text, bool secret = false);
  short Wait(short events, int seconds);
  void Connect(const char* server, uint16_t port);
  void SayHello();
  void Authenticate();
  void CloseSocket();
  void CheckMessage();
  void WriteAttachment(const std::string& path, uint64_t& total, const std::function<void(std::string_view)>& write);
  std::string PeerAddress();

  std::string m_localHostName;
  std::string m_senderMail;
  std::string m_senderName;
  std::string m_subject;
  std::string m_xMailer;
  std::string m_replyTo;
  std::string m_login;
  std::string m_password;
  std::string m_serverName;
  uint16_t m_port = 0;
  int m_priority = 3;
  std::string m_receive;  // the receive buffer
  bool m_connected = false;
  Recipients m_to, m_cc, m_bcc;
  std::vector<std::string> m_attachments;
  std::vector<std::string> m_bodyLines;
  bool m_html = false;
  SmtpSecurity m_security = SECURITY_NONE;
  std::string m_caFile;
  SkyvaneLib::SslCtxPtr m_ctx;  // made for each session, from the settings of that moment
  SkyvaneLib::SslPtr m_ssl;

  int m_socket = -1;
  bool m_inData = false;  // between an accepted DATA and the end-of-data reply: QUIT cannot be said then
  std::string m_lastEhlo;
  LocalTimeSource m_localTime = nullptr;
  int m_waitLimitMs = 0;
  const std::atomic<bool>* m_stop = nullptr;
};
