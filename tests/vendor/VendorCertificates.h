// Keys and certificates made at run time for the fake vendor service: a certificate authority and the service's
// certificate for 127.0.0.1, a client-certificate authority whose unit is the one the studio looks for, the
// vendor's code-signing certificate and a stranger's, and the signed installer packages.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace vendor {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};

enum class Role { Authority, Server, Client, CodeSigning };

struct Identity {
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::unique_ptr<X509, CertFree> cert;
};

// A certificate for (cn, ou) in `role`, signed by `issuer` (itself when null). Code signing uses RSA, so that
// its signatures have one length and a package can be made to an exact size.
Identity MakeIdentity(const char* cn, const char* ou, Role role, const Identity* issuer);

std::string CertificatePem(const Identity& id);
std::string KeyPem(const Identity& id);

// The program wrapped in a CMS SignedData (DER) signed by `signer`.
std::string SignedPackage(const Identity& signer, const std::string& program);
// A signed package of exactly `size` bytes: `program` followed by padding; empty when it cannot be made.
std::string SignedPackageOfSize(const Identity& signer, const std::string& program, size_t size);

// Writes a file with the given mode (replacing one already there); false on failure.
bool WriteFileMode(const std::string& path, const std::string& data, unsigned mode);

}  // namespace vendor
