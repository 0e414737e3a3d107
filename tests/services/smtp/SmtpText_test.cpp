/*
 * Checks the SMTP text helpers with fixed inputs and expected outputs, mostly as tables of cases.
 * Keyword detection in a server's reply is checked, along with finding the final reply code in
 * collected text. The CRAM-MD5 and DIGEST-MD5 login answers are built from known inputs, and body
 * lines are turned into their wire form. Each table case streams its input on failure, so a
 * failing row can be found by its text.
 */
#include "services/smtp/SmtpText.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Base64.h"

namespace {

// The cases fix the boundary rule: a keyword counts when the character before it is a space, "-"
// or "=" and what follows it is a space, "=" or CR LF. Case is ignored. Letters on either side, a
// keyword at the very start of the text, a missing line end or a bare LF all reject it.
TEST(SmtpReplyOffers, KeywordPlacement) {
  struct Case {
    const char* reply;
    const char* keyword;
    bool offered;
  };
  const Case cases[] = {
      {"250-mail.test\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n", "AUTH", true},
      {"250-mail.test\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n", "PLAIN", true},
      {"250-mail.test\r\n250-AUTH=LOGIN\r\n250 HELP\r\n", "LOGIN", true},  // after "=", before CR LF
      {"250-mail.test\r\n250-AUTH=LOGIN\r\n250 HELP\r\n", "AUTH", true},   // before "="
      {"250-mail.test\r\n250-XAUTHX\r\n250 HELP\r\n", "AUTH", false},
      {"250-mail.test\r\n250-AUTHX\r\n250 HELP\r\n", "AUTH", false},
      {"250-mail.test\r\n250 auth cram-md5\r\n", "CRAM-MD5", true},  // case does not matter
      {"250-mail.test\r\n250-AUTH CRAM-MD5\r\n", "MD5", true},       // after "-"
      {"250-mail.test\r\n250-STARTTLSX\r\n250 OK\r\n", "STARTTLS", false},
      {"250-mail.test\r\n250-STARTTLS\r\n250 OK\r\n", "STARTTLS", true},
      {"AUTH LOGIN\r\n", "AUTH", false},     // never at the very start
      {"250-AUTH LOGIN", "LOGIN", false},    // no line end after it
      {"250-AUTH LOGIN\n", "LOGIN", false},  // a bare LF is no line end
  };
  for (const auto& c : cases) EXPECT_EQ(SmtpReplyOffers(c.reply, c.keyword), c.offered) << c.reply << c.keyword;
}

// The code comes from the last complete line whose first three characters are digits and whose
// fourth is a space or the line end; -1 when no such line exists. In "2500 not final\r\n221
// bye\r\n" the first line fails on its fourth character '0', so 221 is returned.
TEST(SmtpFinalReplyCode, FinalLines) {
  struct Case {
    const char* collected;
    int code;
  };
  const Case cases[] = {
      {"250-first\r\n250 last\r\n", 250},
      {"250-first\r\n", -1},
      {"250-first\r\n250 la", -1},
      {"2500 not final\r\n", -1},  // the fourth character is no space
      {"2500 not final\r\n221 bye\r\n", 221},
      {"354\r\n", 354},  // the three digits alone
      {"25 short\r\n", -1},
      {"abc def\r\n", -1},
      {"", -1},
      {"220 ready\r\n", 220},
  };
  for (const auto& c : cases) EXPECT_EQ(SmtpFinalReplyCode(c.collected), c.code) << c.collected;
}

// The answer is the user name, a space and a lowercase hex digest. Its base64 form, also checked,
// is what is sent on the wire.
TEST(SmtpLogin, CramMd5Rfc2195Example) {
  std::string answer = CramMd5Answer("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>");
  EXPECT_EQ(answer, "tim b913a602c7eda7a495b4e6e7334d3890");
  EXPECT_EQ(SkyvaneLib::base64Encode(answer), "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

// Fixes the field order and quoting of the answer: charset first, nc starting at 00000001, and qop
// and response unquoted.
TEST(SmtpLogin, DigestMd5Rfc2831Example) {
  const std::string challenge =
      "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess,charset=utf-8";
  auto answer = DigestMd5Answer("chris", "secret", challenge, "OA6MHXh6VqTrRk", "imap/elwood.innosoft.com");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer,
            "charset=utf-8,username=\"chris\",realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",nc=00000001,"
            "cnonce=\"OA6MHXh6VqTrRk\",digest-uri=\"imap/elwood.innosoft.com\","
            "response=d388dad90d4bbd760a152321f2143af7,qop=auth");
}

// A realm is optional and, when absent, gives no realm field, so username is followed directly by
// nonce. A missing nonce, or any quoted value left unclosed, gives no answer.
TEST(SmtpLogin, DigestMd5ChallengeForms) {
  struct Case {
    const char* challenge;
    bool accepted;
    const char* fragment;  // expected in the answer
  };
  const Case cases[] = {
      {"nonce=\"abc\",qop=\"auth\"", true, "username=\"u\",nonce=\"abc\""},  // no realm: no realm field
      {"realm=\"r\",nonce=\"abc\"", true, ",realm=\"r\",nonce=\"abc\""},
      {"realm=\"r\",qop=\"auth\"", false, nullptr},    // no nonce
      {"realm=\"r\",nonce=\"abc", false, nullptr},     // nonce never closed
      {"nonce=\"abc\",realm=\"open", false, nullptr},  // realm never closed
  };
  for (const auto& c : cases) {
    auto answer = DigestMd5Answer("u", "p", c.challenge, "cn", "smtp/127.0.0.1");
    // ASSERT ends the test at the first mismatch; the fragment is looked for only when an answer
    // exists.
    ASSERT_EQ(bool(answer), c.accepted) << c.challenge;
    if (answer) {
      EXPECT_NE(answer->find(c.fragment), std::string::npos) << *answer;
    }
  }
}

// Each bare LF or bare CR becomes CR LF, every line that starts with "." gets one more ".", and
// one CR LF is appended. So "end\r\n" yields an extra empty line, and "one\n.\nQUIT" becomes three
// lines with the middle one stuffed.
TEST(SmtpDataLine, LineBreaksAndLeadingDots) {
  const std::pair<std::string, std::string> cases[] = {
      {"hello", "hello\r\n"},
      {"", "\r\n"},
      {".", "..\r\n"},  // a lone dot would end the data
      {".hidden", "..hidden\r\n"},
      {"a.b", "a.b\r\n"},
      {"one\n.\nQUIT", "one\r\n..\r\nQUIT\r\n"},  // bare LF: normalised, the dot line stuffed
      {"one\r\n.two", "one\r\n..two\r\n"},
      {"one\rtwo", "one\r\ntwo\r\n"},  // bare CR
      {"end\r\n", "end\r\n\r\n"},
  };
  for (const auto& [line, sent] : cases) EXPECT_EQ(SmtpDataLine(line), sent) << line;
}

}  // namespace
