/*
 * Checks the text CSmtpClient builds without any network: the exact header lines from BuildHeader,
 * the body and base64 attachment parts from ComposeMessage, and the codes thrown for bad input. A
 * fixed time source keeps the Date line constant, and attachments are real files written to a
 * TempDir. The helpers return the built text as strings and turn an ESmtpClient exception into its
 * code, with 0 meaning none was thrown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/smtp/SmtpClient.h"
#include "services/smtp/support/SmtpTestSupport.h"
#include "support/TempDir.h"

namespace {

using smtptest::FixedTime;
using testsupport::TempDir;

// Must equal the boundary the client writes; the expected part lines below are built from it.
const std::string kBoundary = "__MESSAGE__ID__54yg6f6h6y456345";

std::string Header(CSmtpClient& client) {
  std::string header;
  client.BuildHeader(header);
  return header;
}

std::string Content(CSmtpClient& client) {
  std::string all;
  client.ComposeMessage([&](std::string_view piece) { all += piece; });
  return all;
}

int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESmtpClient& e) {
    return e.GetErrorCode();
  }
  return 0;
}

// The minimum for a header to succeed: a clock, a sender and one recipient.
void Fill(CSmtpClient& client) {
  client.SetLocalTimeSource(FixedTime);
  client.SetSenderMail("studio@example.test");
  client.AppendRecipient("vendor@example.test");
}

TEST(SmtpHeader, SinglePartExactly) {
  CSmtpClient client;
  client.SetLocalTimeSource(FixedTime);
  client.SetSenderMail("studio@example.test");
  client.SetSenderName("Tessaly Studio");
  client.SetXMailer("Mailer Tessaly");
  client.SetReplyTo("reply@example.test");
  client.SetSubject("Crash report");
  client.SetPriority(2);
  client.AppendRecipient("a@example.test", "A");
  client.AppendRecipient("b@example.test", "B");
  client.AppendCCRecipient("c@example.test");
  client.AppendBCCRecipient("hidden@example.test", "Hidden");
  EXPECT_EQ(Header(client),
            "Date: 5 Mar 2026 9:7:4\r\n"
            "From: Tessaly Studio <studio@example.test>\r\n"
            "X-Mailer: Mailer Tessaly\r\n"
            "Reply-To: reply@example.test\r\n"
            "X-Priority: 2 (High)\r\n"
            "To: A<a@example.test>,B<b@example.test>\r\n"
            "Cc: <c@example.test>\r\n"
            "Subject: Crash report\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-type: text/plain; charset=\"US-ASCII\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n");
}

// Covers all four html-by-attachment combinations. With an attachment the type line names the
// boundary and is followed by a blank line, the first boundary and the body part's own type; the
// spelling "Content-type" or "Content-Type" differs between cases and is matched exactly.
TEST(SmtpHeader, MinimalFieldsAndTheFourContentTypeLines) {
  TempDir dir;
  const std::string file = dir.Write("a.bin", "x");
  struct Case {
    bool html, attachment;
    const char* typeLines;
  };
  const Case cases[] = {
      {false, false, "Content-type: text/plain; charset=\"US-ASCII\"\r\n"},
      {true, false, "Content-Type: text/html; charset=\"US-ASCII\"\r\n"},
      {false, true,
       "Content-Type: multipart/mixed; boundary=\"__MESSAGE__ID__54yg6f6h6y456345\"\r\n\r\n"
       "--__MESSAGE__ID__54yg6f6h6y456345\r\nContent-type: text/plain; charset=US-ASCII\r\n"},
      {true, true,
       "Content-Type: multipart/mixed; boundary=\"__MESSAGE__ID__54yg6f6h6y456345\"\r\n\r\n"
       "--__MESSAGE__ID__54yg6f6h6y456345\r\nContent-type: text/html; charset=US-ASCII\r\n"},
  };
  for (const auto& c : cases) {
    CSmtpClient client;
    Fill(client);
    client.SetMessageHtml(c.html);
    if (c.attachment) client.AppendAttachment(file.c_str());
    // No sender name: the sender's own address goes between the brackets; no subject: two spaces.
    EXPECT_EQ(Header(client), std::string("Date: 5 Mar 2026 9:7:4\r\n"
                                          "From:  <studio@example.test>\r\n"
                                          "X-Priority: 3 (Normal)\r\n"
                                          "To: <vendor@example.test>\r\n"
                                          "Subject:  \r\n"
                                          "MIME-Version: 1.0\r\n") +
                                  c.typeLines + "Content-Transfer-Encoding: 7bit\r\n\r\n");
  }
}

// Only 2, 3 and 4 have labels of their own; 1 and 5 both come out as "3 (Normal)".
TEST(SmtpHeader, Priorities) {
  const std::pair<int, const char*> cases[] = {{2, "X-Priority: 2 (High)\r\n"},
                                               {3, "X-Priority: 3 (Normal)\r\n"},
                                               {4, "X-Priority: 4 (Low)\r\n"},
                                               {1, "X-Priority: 3 (Normal)\r\n"},
                                               {5, "X-Priority: 3 (Normal)\r\n"}};
  for (const auto& [priority, line] : cases) {
    CSmtpClient client;
    Fill(client);
    client.SetPriority(priority);
    EXPECT_NE(Header(client).find(line), std::string::npos) << priority;
  }
}

// 409 means no clock, 203 no recipient, 201 no sender, and 202 a CR or LF in any one-line value.
// The lambdas capture nothing, so they convert to the plain function pointer in setup.
TEST(SmtpHeader, Failures) {
  struct Case {
    const char* what;
    void (*setup)(CSmtpClient&);
    int code;
  };
  const Case cases[] = {
      {"no clock", [](CSmtpClient& c) { c.SetLocalTimeSource(smtptest::NoTime); }, 409},
      {"no recipient", [](CSmtpClient& c) { c.SetSenderMail("s@example.test"); }, 203},
      {"no sender", [](CSmtpClient& c) { c.AppendRecipient("r@example.test"); }, 201},
      // A line break in any one-line value would add header lines of its own.
      {"subject", [](CSmtpClient& c) { Fill(c), c.SetSubject("hi\r\nBcc: x@evil.test"); }, 202},
      {"sender name", [](CSmtpClient& c) { Fill(c), c.SetSenderName("me\nX-Evil: 1"); }, 202},
      {"sender", [](CSmtpClient& c) { Fill(c), c.SetSenderMail("s@example.test\r\nRCPT TO:<x@evil.test>"); }, 202},
      {"reply", [](CSmtpClient& c) { Fill(c), c.SetReplyTo("r@example.test\r"); }, 202},
      {"mailer", [](CSmtpClient& c) { Fill(c), c.SetXMailer("m\n"); }, 202},
      {"to name", [](CSmtpClient& c) { Fill(c), c.AppendRecipient("t@example.test", "T\r\n"); }, 202},
      {"cc", [](CSmtpClient& c) { Fill(c), c.AppendCCRecipient("c@example.test\n"); }, 202},
      {"bcc", [](CSmtpClient& c) { Fill(c), c.AppendBCCRecipient("b@example.test\r\nDATA"); }, 202},
      {"attachment name", [](CSmtpClient& c) { Fill(c), c.AppendAttachment("/tmp/a\r\nX-Evil: 1"); }, 202},
  };
  for (const auto& c : cases) {
    CSmtpClient client;
    // FixedTime is set before setup so the "no clock" case can replace it.
    client.SetLocalTimeSource(FixedTime);
    c.setup(client);
    EXPECT_EQ(CodeOf([&] { Header(client); }), c.code) << c.what;
  }
}

TEST(SmtpContent, BodyLinesWithoutAttachments) {
  CSmtpClient client;
  Fill(client);
  const std::string header = Header(client);
  // With no body lines the body is one line holding a space.
  EXPECT_EQ(Content(client), header + " \r\n");  // no body line: one line holding a space

  client.AppendBodyLine("Rapport de bug");
  client.AppendBodyLine("");
  client.AppendBodyLine(".\nQUIT");
  EXPECT_EQ(client.BodyLineCount(), 3u);
  // The empty line stays as an empty line, and the "." line from ".\nQUIT" is doubled.
  EXPECT_EQ(Content(client), header + "Rapport de bug\r\n\r\n..\r\nQUIT\r\n");
}

// Each base64 line is 72 characters, which encodes 54 bytes. 53 bytes still give one 72-character
// line after padding; 100 bytes give 72 and then 64 characters, since 46 bytes need 16 groups of
// 4. When the size is a multiple of 54, including 0, an empty line follows.
TEST(SmtpContent, AttachmentBase64Lines) {
  TempDir dir;
  struct Case {
    size_t size;
    std::vector<size_t> lineLengths;
  };
  const Case cases[] = {
      {0, {0}}, {53, {72}}, {54, {72, 0}}, {100, {72, 64}}, {108, {72, 72, 0}},
  };
  for (const auto& c : cases) {
    std::string bytes;
    // Varying byte values, wrapped to char, keep the encoded lines from being uniform.
    for (size_t i = 0; i < c.size; ++i) bytes += char(i * 7 + 3);
    const std::string path = dir.Write("data" + std::to_string(c.size) + ".bin", bytes);
    CSmtpClient client;
    Fill(client);
    client.AppendAttachment(path.c_str());
    const std::string content = Content(client);
    const std::string partHeader = "--" + kBoundary + "\r\n" + "Content-Type: application/x-msdownload; name=\"data" +
                                   std::to_string(c.size) + ".bin\"\r\n" + "Content-Transfer-Encoding: base64\r\n" +
                                   "Content-Disposition: attachment; filename=\"data" + std::to_string(c.size) +
                                   ".bin\"\r\n\r\n";
    const size_t at = content.find(partHeader);
    ASSERT_NE(at, std::string::npos) << c.size;
    const std::string tail = "\r\n--" + kBoundary + "--\r\n";
    ASSERT_EQ(content.substr(content.size() - tail.size()), tail);
    // Takes everything between the part header and the closing boundary; the loop requires every
    // line, the last one included, to end with CRLF.
    std::string lines = content.substr(at + partHeader.size(), content.size() - tail.size() - at - partHeader.size());
    std::vector<size_t> lengths;
    for (size_t pos = 0; pos < lines.size();) {
      size_t end = lines.find("\r\n", pos);
      ASSERT_NE(end, std::string::npos);
      lengths.push_back(end - pos);
      pos = end + 2;
    }
    EXPECT_EQ(lengths, c.lineLengths) << c.size;
  }
}

TEST(SmtpContent, AttachmentNamesAndOrder) {
  TempDir dir;
  const std::string first = dir.Write("first.zip", "abc");
  const std::string second = dir.Write("second.log", "de");
  CSmtpClient client;
  Fill(client);
  client.AppendBodyLine("body");
  client.AppendAttachment(first.c_str());
  client.AppendAttachment((dir.path() + "\\..\\" + "second.log").c_str());  // "\" separates too
  // The path with backslashes fails with 404, the same code as a missing attachment.
  EXPECT_EQ(CodeOf([&] { Content(client); }), 404);

  CSmtpClient good;
  Fill(good);
  good.AppendBodyLine("body");
  good.AppendAttachment(first.c_str());
  good.AppendAttachment(second.c_str());
  const std::string content = Content(good);
  // Attachments appear in the order they were appended, each in its own part: "abc" encodes to
  // "YWJj" and "de" to "ZGU=". The last part is followed by a blank line and the boundary closed
  // with "--".
  const std::string expected =
      "body\r\n--" + kBoundary + "\r\n" + "Content-Type: application/x-msdownload; name=\"first.zip\"\r\n" +
      "Content-Transfer-Encoding: base64\r\n" + "Content-Disposition: attachment; filename=\"first.zip\"\r\n\r\n" +
      "YWJj\r\n" + "--" + kBoundary + "\r\n" + "Content-Type: application/x-msdownload; name=\"second.log\"\r\n" +
      "Content-Transfer-Encoding: base64\r\n" + "Content-Disposition: attachment; filename=\"second.log\"\r\n\r\n" +
      "ZGU=\r\n" + "\r\n--" + kBoundary + "--\r\n";
  ASSERT_GE(content.size(), expected.size());
  EXPECT_EQ(content.substr(content.size() - expected.size()), expected);
}

// 2621440 bytes is 2.5 × 1048576, so two such files total 5242880 bytes, 5120 kilobytes, which is
// accepted. over.bin is 1024 bytes larger, so the total is 5243904 bytes, 5121 kilobytes, which
// gives 405.
TEST(SmtpContent, AttachmentSizeLimit) {
  TempDir dir;
  const std::string half = dir.Write("half.bin", std::string(2621440, 'h'));
  const std::string fill = dir.Write("fill.bin", std::string(2621440, 'f'));
  const std::string over = dir.Write("over.bin", std::string(2622464, 'o'));
  struct Case {
    std::vector<std::string> files;
    int code;
  };
  const Case cases[] = {
      {{half, fill}, 0},    // 5,242,880 bytes in all: accepted
      {{half, over}, 405},  // 5,243,904 bytes: 5121 kilobytes
  };
  for (const auto& c : cases) {
    CSmtpClient client;
    Fill(client);
    for (const auto& f : c.files) client.AppendAttachment(f.c_str());
    size_t biggest = 0;
    // Records the largest piece handed to the callback, to show the message is streamed in pieces
    // rather than built whole.
    int code = CodeOf(
        [&] { client.ComposeMessage([&](std::string_view piece) { biggest = std::max(biggest, piece.size()); }); });
    EXPECT_EQ(code, c.code);
    // Streamed: no piece holds more than one batch of lines.
    EXPECT_LT(biggest, CSmtpClient::kBufferSize);
  }
}

}  // namespace
