/*
 * Each overload hands one OpenSSL object type to its matching free function, so a std::unique_ptr
 * with OpenSslFree as its deleter releases that object when the owner goes out of scope.
 */
#include "foundation/OpenSslOwners.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace SkyvaneLib {

void OpenSslFree::operator()(SSL* ssl) const { SSL_free(ssl); }
void OpenSslFree::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
void OpenSslFree::operator()(BIO* bio) const { BIO_free(bio); }
void OpenSslFree::operator()(X509* certificate) const { X509_free(certificate); }
void OpenSslFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void OpenSslFree::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

}  // namespace SkyvaneLib
