// The message model and its MIME composition.
#include <fstream>
#include <new>

#include "foundation/Base64.h"
#include "services/smtp/SmtpClient.h"
#include "services/smtp/SmtpText.h"

namespace {

constexpr size_t kPieceBytes = 54;        // one base64 line of 72 characters
constexpr size_t kBatchBytes = 5119;      // base64 lines are written in batches just over this
constexpr uint64_t kMaxKilobytes = 5120;  // all attachments together

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

bool SystemLocalTime(std::tm& now) {
  std::time_t t = std::time(nullptr);
  return t != std::time_t(-1) && localtime_r(&t, &now) != nullptr;
}

std::string JoinRecipients(const std::vector<std::pair<std::string, std::string>>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += list[i].first + "<" + list[i].second + ">";
  }
  return out;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CSmtpClient::CSmtpClient() {
  try {
    m_receive.reserve(kBufferSize);
  } catch (const std::bad_alloc&) {
    throw ESmtpClient(408);
  }
}

void CSmtpClient::SetLocalHostName(const char* name) { m_localHostName = Text(name); }
void CSmtpClient::SetSenderMail(const char* address) { m_senderMail = Text(address); }
void CSmtpClient::SetSenderName(const char* name) { m_senderName = Text(name); }
void CSmtpClient::SetSubject(const char* subject) { m_subject = Text(subject); }
void CSmtpClient::SetXMailer(const char* mailer) { m_xMailer = Text(mailer); }
void CSmtpClient::SetReplyTo(const char* address) { m_replyTo = Text(address); }
void CSmtpClient::SetLogin(const char* login) { m_login = Text(login); }
void CSmtpClient::SetPassword(const char* password) { m_password = Text(password); }
void CSmtpClient::SetServerName(const char* server) { m_serverName = Text(server); }
void CSmtpClient::SetPort(uint16_t port) { m_port = port; }
void CSmtpClient::SetPriority(int priority) { m_priority = priority; }
void CSmtpClient::SetMessageHtml(bool html) { m_html = html; }
void CSmtpClient::SetSecurity(SmtpSecurity security) { m_security = security; }
void CSmtpClient::SetCAFile(const char* path) { m_caFile = Text(path); }

void CSmtpClient::AppendRecipient(const char* address, const char* name) {
  m_to.emplace_back(Text(name), Text(address));
}
void CSmtpClient::AppendCCRecipient(const char* address, const char* name) {
  m_cc.emplace_back(Text(name), Text(address));
}
void CSmtpClient::AppendBCCRecipient(const char* address, const char* name) {
  m_bcc.emplace_back(Text(name), Text(address));
}
void CSmtpClient::AppendBodyLine(const char* text) { m_bodyLines.push_back(Text(text)); }
void CSmtpClient::AppendAttachment(const char* path) { m_attachments.push_back(Text(path)); }

// Everything that goes into the header or the envelope as one line must stay one line, or a value could add
// header lines or SMTP commands of its own (202).
void CSmtpClient::CheckMessage() {
  if (m_senderMail.empty()) throw ESmtpClient(201);
  if (m_to.empty()) throw ESmtpClient(203);
  for (const std::string* value : {&m_senderMail, &m_senderName, &m_subject, &m_xMailer, &m_replyTo})
    if (SmtpHasLineBreak(*value)) throw ESmtpClient(202);
  for (const Recipients* list : {&m_to, &m_cc, &m_bcc})
    for (const auto& [name, address] : *list)
      if (SmtpHasLineBreak(name) || SmtpHasLineBreak(address)) throw ESmtpClient(202);
  for (const std::string& path : m_attachments)
    if (SmtpHasLineBreak(FileNameOf(path))) throw ESmtpClient(202);
}

void CSmtpClient::BuildHeader(std::string& header) {
  std::tm now{};
  if (!(m_localTime ? m_localTime(now) : SystemLocalTime(now))) throw ESmtpClient(409);
  if (m_to.empty()) throw ESmtpClient(203);
  if (m_senderMail.empty()) throw ESmtpClient(201);
  CheckMessage();

  header.clear();
  header += "Date: " + std::to_string(now.tm_mday) + " " + kMonths[(now.tm_mon % 12 + 12) % 12] + " " +
            std::to_string(now.tm_year + 1900) + " " + std::to_string(now.tm_hour) + ":" + std::to_string(now.tm_min) +
            ":" + std::to_string(now.tm_sec) + "\r\n";
  // Without a display name the address itself stands between the brackets.
  header += "From: " + m_senderName + " <" + m_senderMail + ">\r\n";
  if (!m_xMailer.empty()) header += "X-Mailer: " + m_xMailer + "\r\n";
  if (!m_replyTo.empty()) header += "Reply-To: " + m_replyTo + "\r\n";
  if (m_priority == 2) header += "X-Priority: 2 (High)\r\n";
  else if (m_priority == 4) header += "X-Priority: 4 (Low)\r\n";
  else header += "X-Priority: 3 (Normal)\r\n";
  header += "To: " + JoinRecipients(m_to) + "\r\n";
  // Bcc recipients are only in the envelope: a Bcc line would show them to every recipient.
  if (!m_cc.empty()) header += "Cc: " + JoinRecipients(m_cc) + "\r\n";
  header += m_subject.empty() ? std::string("Subject:  ") : "Subject: " + m_subject;
  header += "\r\n";
  header += "MIME-Version: 1.0\r\n";
  if (!m_attachments.empty()) {
    header += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n";
    header += "\r\n";
    header += std::string("--") + kBoundary + "\r\n";
    header +=
        m_html ? "Content-type: text/html; charset=US-ASCII\r\n" : "Content-type: text/plain; charset=US-ASCII\r\n";
  } else {
    header += m_html ? "Content-Type: text/html; charset=\"US-ASCII\"\r\n"
                     : "Content-type: text/plain; charset=\"US-ASCII\"\r\n";
  }
  header += "Content-Transfer-Encoding: 7bit\r\n";
  header += "\r\n";
}

void CSmtpClient::ComposeMessage(const std::function<void(std::string_view)>& write) {
  std::string header;
  BuildHeader(header);
  write(header);
  if (m_bodyLines.empty()) write(" \r\n");
  for (const std::string& line : m_bodyLines) write(SmtpDataLine(line));
  uint64_t total = 0;
  for (const std::string& path : m_attachments) WriteAttachment(path, total, write);
  if (!m_attachments.empty()) write(std::string("\r\n--") + kBoundary + "--\r\n");
}

void CSmtpClient::WriteAttachment(const std::string& path, uint64_t& total,
                                  const std::function<void(std::string_view)>& write) {
  const std::string name = FileNameOf(path);
  write(std::string("--") + kBoundary + "\r\n" + "Content-Type: application/x-msdownload; name=\"" + name + "\"\r\n" +
        "Content-Transfer-Encoding: base64\r\n" + "Content-Disposition: attachment; filename=\"" + name + "\"\r\n" +
        "\r\n");

  std::ifstream file(path, std::ios::binary);
  if (!file) throw ESmtpClient(404);
  file.seekg(0, std::ios::end);
  std::streamoff end = file.tellg();
  if (end < 0) throw ESmtpClient(404);
  const uint64_t size = uint64_t(end);
  total += size;
  if (total / 1024 > kMaxKilobytes) throw ESmtpClient(405);
  file.seekg(0, std::ios::beg);

  // size / 54 + 1 pieces: a size that is a multiple of 54 ends with one empty line.
  std::string batch;
  char piece[kPieceBytes];
  for (uint64_t i = 0, count = size / kPieceBytes + 1; i < count; ++i) {
    file.read(piece, kPieceBytes);
    batch += SkyvaneLib::base64Encode(std::string_view(piece, size_t(file.gcount())));
    batch += "\r\n";
    if (batch.size() > kBatchBytes) {
      write(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) write(batch);
}
