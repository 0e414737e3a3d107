// The check of a downloaded installer: a CMS SignedData holding the program, signed by the one certificate the
// deployment names. Only a program that passes is written out, owner-only and executable, beside it.
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "plat/codepage.h"
#include "plat/shell.h"

namespace plat {
namespace {

constexpr long kMaxInstaller = 1L << 30;  // a package larger than 1 GiB is not read

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct StackFree {
  void operator()(STACK_OF(X509)* s) const { sk_X509_free(s); }
};

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  ERR_clear_error();
  return false;
}

// Writes the whole program to a new file only this user may read, write and run.
bool WriteProgram(const std::string& path, const char* data, long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return false;
  bool ok = true;
  for (long at = 0; ok && at < size;) {
    const ssize_t n = write(fd, data + at, static_cast<size_t>(size - at));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    at += ok ? n : 0;
  }
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

}  // namespace

bool VerifySignedInstaller(const char* signedPath, const char* certificatePath, const char* programPath,
                           std::string* why) {
  if (!signedPath || !certificatePath || !*certificatePath || !programPath)
    return Fail(why, "no code-signing certificate is configured");
  struct stat st{};
  const std::string input = Cp1252ToUtf8(signedPath);
  if (stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxInstaller)
    return Fail(why, "the installer cannot be read");
  std::unique_ptr<BIO, BioFree> in(BIO_new_file(input.c_str(), "rb"));
  std::unique_ptr<BIO, BioFree> certIn(BIO_new_file(Cp1252ToUtf8(certificatePath).c_str(), "rb"));
  if (!in || !certIn) return Fail(why, "the installer or the certificate cannot be read");
  std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(certIn.get(), nullptr, nullptr, nullptr));
  if (!cert) return Fail(why, "the code-signing certificate is not a PEM certificate");
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(in.get(), nullptr));
  if (!cms) return Fail(why, "the installer is not signed");
  std::unique_ptr<STACK_OF(X509), StackFree> signers(sk_X509_new_null());
  if (!signers || !sk_X509_push(signers.get(), cert.get())) return Fail(why, "out of memory");
  std::unique_ptr<BIO, BioFree> content(BIO_new(BIO_s_mem()));
  // The signer is looked for among the configured certificate only, and pinned: no chain to walk.
  const unsigned flags = CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY;
  const bool verified = content && CMS_verify(cms.get(), signers.get(), nullptr, nullptr, content.get(), flags) == 1;
  sk_X509_zero(signers.get());  // the certificate stays owned by `cert`
  if (!verified) return Fail(why, "the installer's signature is not the vendor's");
  char* data = nullptr;
  const long size = BIO_get_mem_data(content.get(), &data);
  if (size <= 0) return Fail(why, "the signed installer is empty");
  if (!WriteProgram(Cp1252ToUtf8(programPath), data, size)) return Fail(why, "the program cannot be written");
  return true;
}

}  // namespace plat
