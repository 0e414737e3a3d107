/*
 * Builds test X.509 identities with OpenSSL and turns them into PEM text, CMS-signed packages and
 * files. MakeIdentity makes a key and a certificate that is signed by its issuer, or by itself
 * when none is given, with extensions chosen by role. The PEM and package functions write into
 * memory BIOs that BioText reads back. SignedPackageOfSize calls SignedPackage repeatedly, padding
 * the content until the output has an exact byte count.
 */
#include "vendor/VendorCertificates.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace vendor {

namespace {

// Each certificate takes the next serial, starting at 1, so certificates made in one process never
// share a serial, even across threads.
std::atomic<long> g_serial{1};

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};

// Copies whatever the memory BIO holds; a BIO with nothing written gives "".
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Builds the extension from its configuration text; if the text fails to parse, the extension is
// skipped. X509_add_ext keeps a copy, so this one is freed.
void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext) return;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

}  // namespace

Identity MakeIdentity(const char* cn, const char* ou, Role role, const Identity* issuer) {
  Identity id;
  // Code-signing identities get RSA 2048 keys and every other role gets P-256.
  id.key.reset(role == Role::CodeSigning ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
  id.cert.reset(X509_new());
  X509* cert = id.cert.get();
  // The value 2 stands for X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), g_serial++);
  // Valid from one hour before creation to seven days (7 * 86400 seconds) after it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 86400);
  X509_set_pubkey(cert, id.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  auto add = [&](const char* field, const char* value) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  };
  add("O", "Delvane Works (test)");
  if (ou) add("OU", ou);
  add("CN", cn);
  // Without an issuer the certificate names itself as issuer and is signed with its own key at
  // 811.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->cert.get()) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer->cert.get() : cert, cert, nullptr, nullptr, 0);
  AddExtension(cert, &ctx, NID_basic_constraints, role == Role::Authority ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(cert, &ctx, NID_subject_key_identifier, "hash");
  switch (role) {
    case Role::Authority: AddExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign"); break;
    case Role::Server: AddExtension(cert, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"); break;
    case Role::Client: AddExtension(cert, &ctx, NID_ext_key_usage, "clientAuth"); break;
    case Role::CodeSigning: AddExtension(cert, &ctx, NID_ext_key_usage, "codeSigning"); break;
  }
  X509_sign(cert, issuer ? issuer->key.get() : id.key.get(), EVP_sha256());
  return id;
}

std::string CertificatePem(const Identity& id) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), id.cert.get());
  return BioText(bio.get());
}

std::string KeyPem(const Identity& id) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), id.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return BioText(bio.get());
}

std::string SignedPackage(const Identity& signer, const std::string& program) {
  std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(program.data(), static_cast<int>(program.size())));
  // CMS_BINARY signs the bytes exactly as given, and the content is embedded in the DER output; a
  // failed sign gives "".
  CMS_ContentInfo* cms = CMS_sign(signer.cert.get(), signer.key.get(), nullptr, in.get(), CMS_BINARY);
  if (!cms) return {};
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  i2d_CMS_bio(out.get(), cms);
  CMS_ContentInfo_free(cms);
  return BioText(out.get());
}

std::string SignedPackageOfSize(const Identity& signer, const std::string& program, size_t size) {
  // The package grows with its content; a few steps find the content length that gives the size exactly.
  std::string content = program;
  // The loop grows the content by the shortfall, e.g. a 18900-byte package for a 20000-byte target
  // adds 1100 newlines. Length fields may shift the result by a few bytes, which later steps
  // correct. It gives "" if the content would have to shrink below the program, or after 16 tries.
  for (int step = 0; step < 16; ++step) {
    const std::string package = SignedPackage(signer, content);
    if (package.size() == size) return package;
    const long shortBy = static_cast<long>(size) - static_cast<long>(package.size());
    const long newLength = static_cast<long>(content.size()) + (shortBy ? shortBy : 1);
    if (newLength < static_cast<long>(program.size())) return {};
    content.resize(static_cast<size_t>(newLength), '\n');
  }
  return {};
}

bool WriteFileMode(const std::string& path, const std::string& data, unsigned mode) {
  // Removing the file first lets O_EXCL create a new one; fchmod then sets the exact mode, which
  // the umask may have narrowed at open. Any short write or failed call gives false.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = fchmod(fd, mode) == 0 && ok;
  return close(fd) == 0 && ok;
}

}  // namespace vendor
