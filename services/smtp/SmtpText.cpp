#include "services/smtp/SmtpText.h"

#include <cctype>

#include "services/smtp/Md5.h"

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The quoted value after the first occurrence of a name: skips "=" and the opening quote, ends at the next quote.
// Absent name -> nullopt in *found == false; no closing quote -> nullopt with *found == true.
std::optional<std::string> QuotedValue(std::string_view text, std::string_view name, bool* found) {
  size_t pos = text.find(name);
  *found = pos != std::string_view::npos;
  if (!*found) return std::nullopt;
  pos += name.size();
  if (pos < text.size() && text[pos] == '=') ++pos;
  if (pos < text.size() && text[pos] == '"') ++pos;
  size_t end = text.find('"', pos);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(pos, end - pos));
}

}  // namespace

bool SmtpReplyOffers(std::string_view reply, std::string_view keyword) {
  if (keyword.empty()) return false;
  for (size_t i = 1; i + keyword.size() <= reply.size(); ++i) {
    char before = reply[i - 1];
    if (before != ' ' && before != '-' && before != '=') continue;
    if (!SameNoCase(reply.substr(i, keyword.size()), keyword)) continue;
    std::string_view after = reply.substr(i + keyword.size());
    if (!after.empty() && (after[0] == ' ' || after[0] == '=')) return true;
    if (after.size() >= 2 && after[0] == '\r' && after[1] == '\n') return true;
  }
  return false;
}

int SmtpFinalReplyCode(std::string_view collected) {
  size_t start = 0;
  while (start < collected.size()) {
    size_t end = collected.find("\r\n", start);
    if (end == std::string_view::npos) return -1;
    std::string_view line = collected.substr(start, end - start);
    bool digits = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                  std::isdigit(static_cast<unsigned char>(line[1])) &&
                  std::isdigit(static_cast<unsigned char>(line[2]));
    if (digits && (line.size() == 3 || line[3] == ' '))
      return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    start = end + 2;
  }
  return -1;
}

std::string CramMd5Answer(std::string_view login, std::string_view password, std::string_view challenge) {
  auto digest = HmacMd5(password, challenge);
  std::string answer(login);
  answer += ' ';
  answer += HexLower(digest.data(), digest.size());
  return answer;
}

std::optional<std::string> DigestMd5Answer(std::string_view login, std::string_view password,
                                           std::string_view challenge, std::string_view cnonce,
                                           std::string_view digestUri) {
  bool found = false;
  auto nonce = QuotedValue(challenge, "nonce", &found);
  if (!nonce) return std::nullopt;
  auto realmValue = QuotedValue(challenge, "realm", &found);
  if (found && !realmValue) return std::nullopt;
  std::string realm = realmValue.value_or("");
  const std::string nc = "00000001";
  const std::string qop = "auth";

  std::string secret(login);
  secret += ':';
  secret += realm;
  secret += ':';
  secret += password;
  MD5 inner;
  inner.update(secret);
  inner.finalize();
  auto innerRaw = inner.raw_digest();
  MD5 a1;
  a1.update(innerRaw.data(), innerRaw.size());
  a1.update(":" + *nonce + ":");
  a1.update(cnonce);
  a1.finalize();
  std::string ha1 = a1.hex_digest();
  std::string ha2 = Md5Hex("AUTHENTICATE:" + std::string(digestUri));
  std::string response = Md5Hex(ha1 + ":" + *nonce + ":" + nc + ":" + std::string(cnonce) + ":" + qop + ":" + ha2);

  std::string answer = "charset=utf-8,username=\"" + std::string(login) + "\"";
  if (!realm.empty()) answer += ",realm=\"" + realm + "\"";
  answer += ",nonce=\"" + *nonce + "\"";
  answer += ",nc=" + nc;
  answer += ",cnonce=\"" + std::string(cnonce) + "\"";
  answer += ",digest-uri=\"" + std::string(digestUri) + "\"";
  answer += ",response=" + response;
  answer += ",qop=" + qop;
  return answer;
}

bool SmtpHasLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

std::string SmtpDataLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 4);
  bool lineStart = true;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  out += "\r\n";
  return out;
}
