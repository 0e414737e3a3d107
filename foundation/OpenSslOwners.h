// Owners of OpenSSL objects, so that every path frees what it made. The header needs only OpenSSL's type names.
#pragma once

#include <openssl/types.h>

#include <memory>

namespace SkyvaneLib {

struct OpenSslFree {
  void operator()(SSL* ssl) const;
  void operator()(SSL_CTX* context) const;
  void operator()(BIO* bio) const;
  void operator()(X509* certificate) const;
  void operator()(EVP_PKEY* key) const;
  void operator()(EVP_MD_CTX* context) const;
};

using SslPtr = std::unique_ptr<SSL, OpenSslFree>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, OpenSslFree>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree>;

}  // namespace SkyvaneLib
