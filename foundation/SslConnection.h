// One HTTPS request to the vendor's web service: the login, the update query and the calendar's event post.
// The server's certificate chain and host name are always verified; a client certificate is offered only when
// the server asks for one, chosen from the user's certificate folder by the organisational unit of its issuer.
#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <atomic>
#include <string>

#include "foundation/CurlOwners.h"
#include "foundation/OpenSslOwners.h"
#include "foundation/StdString.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

typedef enum _CertStoreType {
    certStoreMY = 0,
    certStoreCA = 1,
    certStoreROOT = 2,
    certStoreSPC = 3
} CertStoreType;

class CSslConnection {
public:
    CSslConnection();
    virtual ~CSslConnection();
    // A copy would share the handles.
    CSslConnection(const CSslConnection&) = delete;
    CSslConnection& operator=(const CSslConnection&) = delete;

    void SetAgentName(const CStdString& agentName) { m_strAgentName = agentName; }
    void SetServerName(const CStdString& serverName) { m_strServerName = serverName; }
    void SetObjectName(const CStdString& objectName) { m_strObjectName = objectName; }
    void SetOrganizationName(const CStdString& organizationName) { m_strOrganizationName = organizationName; }
    void SetPortConnect(int port) { m_wPort = static_cast<unsigned short>(port); }
    void SetRequestID(int requestId) { m_ReqID = requestId; }
    void SetSecurityFlags(int flags) { m_dwSecurityFlags = static_cast<unsigned int>(flags); }
    void SetCertStoreType(CertStoreType storeType) { m_certStoreType = storeType; }
    void SetCertStoreType(int storeType) { m_certStoreType = static_cast<CertStoreType>(storeType); }

    bool ConnectToHttpsServer(const CStdString& verb);
    // Makes the request running now, and every later one of this connection, fail at once. Any thread.
    void Cancel() { m_cancelled = true; }
    bool SendHttpsRequest(const CStdString& body);
    CStdString GetRequestResult();
    // The last answer's text in `reply`, and whether it is the service's answer: only a 2xx status is; any other
    // (a server's error page) gives false, with "HTTP " and the status as the last error.
    bool GetAnswer(CStdString& reply);
    // A state number of the service's replies ("etat"): the whole text decimal digits, nothing else (no sign, no
    // blank); false otherwise. A number too large for an int reads as the largest int.
    static bool ReadStateNumber(const char* text, int& state);
    // The status code of the last answer (200, 404, ...); 0 before one came.
    long GetStatusCode() const { return m_status; }
    const char* GetLastErrorString() { return m_strLastError.GetData(); }
    int GetLastErrorCode() { return static_cast<int>(m_lastErrorCode); }
    int GetRequestID() const { return m_ReqID; }

    // Deployment settings (deployment.ini), for every connection of the process: the file of certificate
    // authorities trusted for the server (empty: the system's), and the folder of the user's client certificates
    // (PEM holding certificate and key, or PKCS#12 without passphrase; empty: ~/.config/tessaly/certificates).
    static void SetCAFile(const CStdString& path);
    static void SetClientCertificateFolder(const CStdString& path);
    // Each file a client certificate folder (CP1252 path) offers, in every store, is checked before it is offered:
    // as a certificate deployment.ini names (plat::CheckFileTrust), an ordinary file, and, when it holds a
    // certificate with its key, closed to reading by group and others (ssh's rule for private keys). A file that
    // fails is never offered (traced). This answers the first that fails (its CP1252 path in `culprit`), or
    // Trusted.
    static plat::FileTrust CheckClientCertificateFolder(const CStdString& folder, std::string& culprit);
    // The trace's words for why a file is not trusted ("modifiable par d'autres", ...).
    static const char* TrustFaultText(plat::FileTrust why);

    // Default request flags: reload, no cache write, secure, keep connection.
    static constexpr unsigned int kDefaultSecurityFlags = 0x80000000u | 0x04000000u | 0x00800000u | 0x00400000u;

private:
    bool Connect(const CStdString& verb);
    bool Send(const CStdString& body);
    // "Memory Exception occured": memory ran out during a connect or a send; false.
    bool MemoryFailure();
    void ClearHandles();
    bool SetClientCert();
    bool FindCertWithOUNITName(X509** certificate, EVP_PKEY** key);
    void SetError(const char* text, unsigned int code);
    static CURLcode SslContextFunction(CURL* curl, void* sslContext, void* self);
    static int ClientCertCallback(SSL* ssl, X509** certificate, EVP_PKEY** key);
    static size_t WriteReply(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CurlPtr m_hSession;              // the transfer: session, connection and request in one
    CurlSlistPtr m_hRequest;         // the request's header lines
    bool m_hConnect;                 // the server name and port were accepted
    CStdString m_strServerName;
    CStdString m_strObjectName;
    unsigned short m_wPort;
    unsigned int m_dwSecurityFlags;
    EvpPkeyPtr m_hStore;             // private key of the client certificate
    X509Ptr m_pContext;              // the client certificate
    CertStoreType m_certStoreType;
    CStdString m_strUserName;
    CStdString m_strPassword;
    CStdString m_strAgentName;
    CStdString m_strOrganizationName;
    CStdString m_strLastError;
    unsigned int m_lastErrorCode;
    int m_ReqID;

    std::string m_reply;
    long m_status = 0;
    std::string m_url;
    bool m_certRequested;
    bool m_certFailed;
    bool m_outOfMemory = false;      // set by a callback whose allocation failed
    std::atomic<bool> m_cancelled{false};
};

}  // namespace SkyvaneLib
