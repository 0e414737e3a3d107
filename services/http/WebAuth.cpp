/*
 * Checks HTTP Digest credentials (qop "auth", MD5) against password files of "user:domain:ha1"
 * lines, and sends the 401 challenge. Each nonce carries the time it was made and is signed with
 * HMAC-SHA256 under the context's key, so check_nonce can accept it without stored state.
 * NonceCounts keeps the highest count used with each nonce, so a replayed count is refused.
 * check_authorization picks the file for a request through open_auth_file and passes it to
 * authorize, which finds the user's line and runs check_password. The user is recorded on the
 * connection only after that check passes.
 */
#include "services/http/WebServerInternal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaly_web {

namespace {

const int64_t kNonceLife = 300;          // seconds a digest nonce stays valid
const size_t kNonceCountsPrune = 4096;   // remembered nonces before the expired ones are dropped
const size_t kNonceCountsMax = 65536;    // remembered nonces at most; a new nonce beyond is refused

// Each byte becomes two lowercase hex digits, high half first: 0xAB gives "ab".
std::string to_hex(const unsigned char* bytes, unsigned int len) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out;
}

std::string md5_hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  // MD5 gives 16 bytes, so the result is the 32 hex characters that check_password expects of a
  // response.
  EVP_Digest(text.data(), text.size(), md, &md_len, EVP_md5(), nullptr);
  return to_hex(md, md_len);
}

// The signature of a nonce's "stamp-serial" text.
std::string nonce_mac(const unsigned char* key, const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  // The key is read as 32 bytes. Only the first 16 bytes of the SHA-256 MAC are kept, which gives
  // 32 hex characters.
  HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>(text.data()), text.size(), md, &md_len);
  return to_hex(md, md_len < 16 ? md_len : 16);
}

// Each has_ flag records whether the field appeared at all, because a field that appears may still
// have an empty value.
struct DigestHeader {
  std::string user, uri, cnonce, response, qop, nc, nonce;
  bool has_user = false, has_uri = false, has_cnonce = false, has_response = false, has_qop = false, has_nc = false,
       has_nonce = false;
};

bool parse_auth_header(const WebRequestInfo* ri, DigestHeader* ah) {
  const char* auth = get_header(ri, "Authorization");
  // The scheme name is matched case-insensitively. Any header that is not Digest counts as no
  // credentials.
  if (auth == nullptr || strncasecmp(auth, "Digest ", 7) != 0) return false;
  std::string rest(auth + 7);
  // Only the first 511 characters are parsed, so a field beyond them counts as absent.
  if (rest.size() > 511) rest.resize(511);
  size_t i = 0;
  // Reads name=value pairs separated by commas or spaces. A quoted value runs to the next
  // unescaped quote, and a backslash takes the next character literally, so username="a\"b" gives
  // a"b. A repeated name keeps its last value, and unknown names are ignored.
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == ',')) ++i;
    const size_t eq = rest.find('=', i);
    // A trailing piece without "=" ends the parse.
    if (eq == std::string::npos) break;
    std::string name = rest.substr(i, eq - i);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    i = eq + 1;
    std::string value;
    if (i < rest.size() && rest[i] == '"') {
      ++i;
      while (i < rest.size() && rest[i] != '"') {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i++];
      }
      ++i;
    } else {
      while (i < rest.size() && rest[i] != ',' && rest[i] != ' ') value += rest[i++];
    }
    if (name == "username") ah->user = value, ah->has_user = true;
    else if (name == "cnonce") ah->cnonce = value, ah->has_cnonce = true;
    else if (name == "response") ah->response = value, ah->has_response = true;
    else if (name == "uri") ah->uri = value, ah->has_uri = true;
    else if (name == "qop") ah->qop = value, ah->has_qop = true;
    else if (name == "nc") ah->nc = value, ah->has_nc = true;
    else if (name == "nonce") ah->nonce = value, ah->has_nonce = true;
  }
  // Only the username is required here. check_password demands the other fields.
  return ah->has_user;
}

// The nonce count: hexadecimal, above zero.
bool read_nonce_count(const std::string& nc, uint64_t* count) {
  // Sixteen hex digits are the most that fit in 64 bits. For example, "00000001" gives 1.
  if (nc.empty() || nc.size() > 16) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(nc.c_str(), &end, 16);
  // strtoull accepts a sign and would turn "-1" into a huge count, so signs are refused
  // explicitly. Zero is refused because counts start at 1.
  if (errno != 0 || *end != '\0' || nc[0] == '-' || nc[0] == '+' || v == 0) return false;
  *count = v;
  return true;
}

bool check_password(WebConnection* conn, const std::string& ha1, const DigestHeader& ah) {
  if (!ah.has_nonce || !ah.has_nc || !ah.has_cnonce || !ah.has_qop || !ah.has_response || !ah.has_uri) return false;
  // An MD5 response is 32 hex characters, so any other length cannot match.
  if (ah.response.size() != 32) return false;
  // The nonce must be one of ours and fresh, and the digest must be for this very request.
  const int64_t now = web_now();
  if (!check_nonce(conn->ctx->nonce_key, ah.nonce.c_str(), now)) return false;
  // The uri must equal the raw request URI byte for byte, so a digest made for another path cannot
  // be reused here.
  if (ah.uri != conn->raw_uri) return false;
  uint64_t count = 0;
  if (!read_nonce_count(ah.nc, &count)) return false;
  // HA2 is MD5(method ":" uri), and the expected response is MD5(HA1 ":" nonce ":" nc ":" cnonce
  // ":" qop ":" HA2). The hex is compared case-insensitively.
  const std::string ha2 = md5_hex(std::string(conn->request_info.request_method) + ":" + ah.uri);
  const std::string expected = md5_hex(ha1 + ":" + ah.nonce + ":" + ah.nc + ":" + ah.cnonce + ":" + ah.qop + ":" + ha2);
  if (strcasecmp(expected.c_str(), ah.response.c_str()) != 0) return false;
  // A count already used with this nonce is a replay; one request may be checked against two files, though.
  const std::string used = ah.nonce + ":" + ah.nc;
  if (used == conn->accepted_digest) return true;
  // The count is recorded only after the response matched, so forged requests cannot use up
  // counts. The nonce's leading stamp goes along so that NonceCounts can drop the nonce once it
  // expires.
  if (!conn->ctx->nonce_counts.Accept(ah.nonce, count, std::strtoll(ah.nonce.c_str(), nullptr, 10), now))
    return false;
  conn->accepted_digest = used;
  return true;
}

// The first line naming this user in the configured domain decides: a failed check there refuses
// without trying later lines. Lines that do not split into three colon-separated fields are
// skipped. With no AUTHENTICATION_DOMAIN set, no line matches.
bool authorize(WebConnection* conn, FILE* fp) {
  DigestHeader ah;
  if (!parse_auth_header(&conn->request_info, &ah)) return false;
  const char* domain = conn->ctx->option(AUTHENTICATION_DOMAIN);
  char line[256];
  while (std::fgets(line, sizeof line, fp) != nullptr) {
    char user[256], dom[256], ha1[256];
    if (std::sscanf(line, "%255[^:]:%255[^:]:%255s", user, dom, ha1) != 3) continue;
    if (ah.user != user || domain == nullptr || std::strcmp(domain, dom) != 0) continue;
    if (!check_password(conn, ha1, ah)) return false;
    // Only a user who proved who they are is named in the logs and to CGI programs.
    conn->remote_user = ah.user;
    conn->request_info.remote_user = conn->remote_user.data();
    return true;
  }
  return false;
}

// Opens the passwords file that applies to the request. Returns false when a configured file cannot be opened:
// such a request is refused, never let through.
bool open_auth_file(WebConnection* conn, const std::string& path, const FileStat* st, FilePtr* fp) {
  WebServerContext* ctx = conn->ctx;
  // PROTECT_URI is a comma list of "prefix=file" items. The first item whose prefix starts the
  // request URI picks the file, so "/admin=/etc/admin.pw" covers "/admin/x". Such a file wins over
  // the global one.
  if (const char* list = ctx->option(PROTECT_URI)) {
    const char* p = list;
    while (*p != '\0') {
      const char* comma = std::strchr(p, ',');
      const std::string item = comma != nullptr ? std::string(p, comma) : std::string(p);
      const size_t eq = item.find('=');
      if (eq != std::string::npos && std::strncmp(conn->request_info.uri, item.c_str(), eq) == 0) {
        const std::string file = item.substr(eq + 1);
        *fp = open_file(file.c_str(), "r");
        if (!*fp) {
          write_error_log(conn, "%s: cannot open %s: %s", "check_authorization", file.c_str(), std::strerror(errno));
          return false;
        }
        return true;
      }
      if (comma == nullptr) break;
      p = comma + 1;
    }
  }
  // Without a matching prefix the global file is used, and without that, .htpasswd in the
  // requested folder.
  if (const char* global = ctx->option(GLOBAL_PASSWORDS_FILE)) {
    *fp = open_file(global, "r");
    if (!*fp) {
      write_error_log(conn, "fopen(%s): %s", global, std::strerror(errno));
      return false;
    }
    return true;
  }
  std::string dir = path;
  // For a file, its folder is used: "/www/a/b.html" gives "/www/a", and a path without a slash
  // gives ".".
  if (st == nullptr || !st->is_directory) {
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  }
  const std::string file = native_path(dir + "/.htpasswd");
  // A .htpasswd that cannot be opened leaves fp empty and still returns true, so
  // check_authorization lets the request through.
  if (!file.empty()) *fp = open_file(file.c_str(), "r");
  return true;
}

}  // namespace

// A nonce is "stamp-serial-signature": the time it was made, a random serial so that no two challenges share
// one (each has its own run of counts), and our signature of both.
std::string make_nonce(const unsigned char* key, int64_t now) {
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) std::memset(serial, 0, sizeof serial);
  // For example, now 1000 gives "1000-" followed by 16 hex digits, "-", and 32 hex digits of
  // signature.
  const std::string text = std::to_string(static_cast<long long>(now)) + "-" + to_hex(serial, sizeof serial);
  return text + "-" + nonce_mac(key, text);
}

bool check_nonce(const unsigned char* key, const char* nonce, int64_t now) {
  char* end = nullptr;
  errno = 0;
  const long long stamp = std::strtoll(nonce, &end, 10);
  if (errno != 0 || end == nonce || *end != '-') return false;
  const char* signature = std::strchr(end + 1, '-');
  if (signature == nullptr) return false;
  // The signature covers everything before the second "-", which is the stamp and serial text.
  const std::string mac = nonce_mac(key, std::string(nonce, signature));
  // The length is checked first. CRYPTO_memcmp takes time that does not depend on where the bytes
  // differ.
  if (std::strlen(signature + 1) != mac.size() || CRYPTO_memcmp(mac.data(), signature + 1, mac.size()) != 0)
    return false;
  // A nonce stamped in the future is refused. One made at 1000 is valid up to 1300 inclusive.
  return stamp <= now && now - stamp <= kNonceLife;
}

bool check_authorization(WebConnection* conn, const std::string& path, const FileStat* st) {
  FilePtr fp;
  if (!open_auth_file(conn, path, st, &fp)) return false;
  // When no file was opened, the request is not protected and passes.
  return !fp || authorize(conn, fp.get());
}

bool is_authorized_for_put(WebConnection* conn) {
  // Without a configured file, PUT and DELETE are refused, and so they are when the file cannot be
  // opened.
  const char* file = conn->ctx->option(PUT_DELETE_PASSWORDS_FILE);
  if (file == nullptr) return false;
  FilePtr fp = open_file(file, "r");
  return fp && authorize(conn, fp.get());
}

void send_authorization_request(WebConnection* conn) {
  conn->request_info.status_code = 401;
  // A new nonce for each challenge means each one starts its own run of counts.
  const std::string nonce = make_nonce(conn->ctx->nonce_key, web_now());
  conn_printf(conn,
              "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest qop=\"auth\", realm=\"%s\", nonce=\"%s\"\r\n"
              "Content-Length: 0\r\n\r\n",
              conn->ctx->option(AUTHENTICATION_DOMAIN), nonce.c_str());
  conn_push(conn, "", 0);
}

}  // namespace tessaly_web

bool NonceCounts::Accept(const std::string& nonce, uint64_t count, int64_t stamp, int64_t now) {
  // The lock is held for the whole call because every worker shares this table. A new nonce is
  // stored with its count. Once 4096 nonces are held, those whose stamp is over 300 seconds old
  // are dropped first. At 65536, new nonces are refused until some expire.
  std::lock_guard lock(mutex_);
  auto it = seen_.find(nonce);
  if (it == seen_.end()) {
    if (seen_.size() >= tessaly_web::kNonceCountsPrune) {
      for (auto e = seen_.begin(); e != seen_.end();) e = now - e->second.stamp > tessaly_web::kNonceLife ? seen_.erase(e) : ++e;
    }
    if (seen_.size() >= tessaly_web::kNonceCountsMax) return false;
    seen_.emplace(nonce, Seen{count, stamp});
    return true;
  }
  // A known nonce accepts only a count above the last one accepted: after 3, a count of 5 passes
  // and 4 is then refused.
  if (count <= it->second.count) return false;
  it->second.count = count;
  return true;
}
