/*
 * Performs one HTTPS request per Connect and Send pair on a libcurl easy handle, with server chain
 * and host-name checks on, and supplies a client certificate from an OpenSSL callback only when
 * the server asks for one. Connect builds the handle, headers and URL and must come first; Send
 * runs the transfer and maps libcurl and verification failures to the numeric internet error
 * codes; GetAnswer or GetRequestResult then read the collected reply. Client certificates come
 * from a folder whose files are listed per store, checked by plat::CheckFileTrust and their
 * permission bits, parsed as PEM or PKCS#12, and matched by their issuer's organisational unit.
 * The CA file and folder settings are process-wide and guarded by one mutex; memory that runs out
 * inside a libcurl callback is reported through a flag, because no exception may cross the
 * library.
 */
#include "foundation/SslConnection.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/Download.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {

// The internet error codes the callers print.
constexpr unsigned int kErrorNotEnoughMemory = 8;
constexpr unsigned int kErrorInternetTimeout = 12002;
constexpr unsigned int kErrorInternetInternalError = 12004;
constexpr unsigned int kErrorInternetInvalidUrl = 12005;
constexpr unsigned int kErrorInternetNameNotResolved = 12007;
constexpr unsigned int kErrorInternetOperationCancelled = 12017;
constexpr unsigned int kErrorInternetIncorrectHandleState = 12019;
constexpr unsigned int kErrorInternetCannotConnect = 12029;
constexpr unsigned int kErrorInternetConnectionReset = 12031;
constexpr unsigned int kErrorInternetSecCertDateInvalid = 12037;
constexpr unsigned int kErrorInternetSecCertCnInvalid = 12038;
constexpr unsigned int kErrorInternetClientAuthCertNeeded = 12044;
constexpr unsigned int kErrorInternetInvalidCa = 12045;
constexpr unsigned int kErrorInternetSecurityChannelError = 12157;
constexpr unsigned int kErrorHttpInvalidServerResponse = 12152;

// Indexed by CertStoreType, so the order must match the enum, certStoreMY (0) to certStoreSPC (3).
// MY reads the folder itself; each other store reads a subfolder with this name.
const char* const kStoreNames[] = {"MY", "CA", "ROOT", "SPC"};
// A certificate file is small: a larger one is not read.
constexpr size_t kMaxCertificateFileBytes = 1024 * 1024;

std::mutex g_settingsMutex;  // guards the two deployment settings below
std::string g_caFile;
std::string g_certificateFolder;

// The configured folder wins; otherwise $XDG_CONFIG_HOME, then $HOME, each used only when set and
// non-empty. With neither, the empty result makes FindCertWithOUNITName offer nothing. The lock is
// held only while the setting is copied.
std::string CertificateFolder() {
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        if (!g_certificateFolder.empty()) return g_certificateFolder;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/tessaly/certificates";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.config/tessaly/certificates" : std::string();
}

// A server name is a host name or an address, nothing that could reshape the URL built around it.
bool IsPlainServerName(const char* name) {
    // Rejects null, empty, any byte up to and including space, DEL, and the separators / @ : ? #
    // and backslash. For example "host:8443" fails, because Connect appends its own ':' and port.
    // Bytes above 0x7F pass, since they are read as unsigned.
    if (!name || !*name) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p <= ' ' || *p == 0x7F || std::strchr("/@:?#\\", *p)) return false;
    return true;
}

// Whether the certificate's issuer has an organisational unit equal, byte for byte, to the wanted one.
bool IssuerHasUnit(X509* certificate, const std::string& unit) {
    X509_NAME* issuer = X509_get_issuer_name(certificate);
    // Each call with the previous index as lastpos returns the next OU entry after it, or -1 when
    // there are no more, so every OU of the issuer is tried.
    for (int i = X509_NAME_get_index_by_NID(issuer, NID_organizationalUnitName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(issuer, NID_organizationalUnitName, i)) {
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(issuer, i));
        // Lengths are compared first, so memcmp never reads past either buffer. An embedded zero
        // byte is compared as data.
        if (static_cast<size_t>(ASN1_STRING_length(value)) == unit.size() &&
            std::memcmp(ASN1_STRING_get0_data(value), unit.data(), unit.size()) == 0)
            return true;
    }
    return false;
}

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

struct Pkcs12Free {
    void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// A certificate and its key from a PEM file or a PKCS#12 file without passphrase, read whole; both empty unless
// the key belongs to the certificate.
bool ParseCertificateFile(const std::vector<uint8_t>& bytes, X509Ptr& certificate, EvpPkeyPtr& key) {
    // Both outputs are reset first, so every failed path leaves them empty.
    certificate.reset();
    key.reset();
    // Reading consumes a BIO, so each attempt gets its own read-only memory BIO over the same
    // bytes. The int cast holds because ReadWholeFile caps files at kMaxCertificateFileBytes.
    auto open = [&bytes] {
        return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    };
    if (auto pem = open()) certificate.reset(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr));
    if (certificate) {
        // The empty string is passed as the passphrase, so only an unencrypted key, or one whose
        // passphrase is empty, loads.
        if (auto pem = open()) key.reset(PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, const_cast<char*>("")));
    } else if (auto der = open()) {
        std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12_bio(der.get(), nullptr));
        X509* cert = nullptr;
        EVP_PKEY* pkey = nullptr;
        // The empty-string password is tried first and the null password second, because OpenSSL
        // treats the two differently when it checks a PKCS#12 MAC.
        if (p12 && !PKCS12_parse(p12.get(), "", &pkey, &cert, nullptr))
            PKCS12_parse(p12.get(), nullptr, &pkey, &cert, nullptr);
        certificate.reset(cert);
        key.reset(pkey);
    }
    // Discards the errors the failed parse attempts queued, so later OpenSSL calls on this thread
    // do not see them.
    ERR_clear_error();
    // Returns 1 only when the key matches the certificate's public key; a mismatched pair counts
    // as nothing found.
    if (certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1) return true;
    certificate.reset();
    key.reset();
    ERR_clear_error();
    return false;
}

// The files a certificate folder (UTF-8) offers for a store: the entries of the store's folder that are no folder
// and whose names do not start with ".", in name order (UTF-8 paths).
std::vector<std::string> OfferedFiles(const std::string& folder, CertStoreType store) {
    std::string storeFolder = folder;
    if (store != certStoreMY) storeFolder += std::string("/") + kStoreNames[store];
    // Read with the C library: the library's own iterator ends the process when memory runs out.
    std::vector<std::string> files;
    std::unique_ptr<DIR, DirClose> dir(opendir(storeFolder.c_str()));
    // A folder that cannot be opened yields an empty list.
    for (const dirent* entry; dir && (entry = readdir(dir.get())) != nullptr;) {
        // Skips ".", ".." and hidden files.
        if (entry->d_name[0] == '.') continue;
        std::string path = storeFolder + "/" + entry->d_name;
        struct stat st {};
        // DT_UNKNOWN comes from filesystems that do not fill d_type, so stat decides there, and a
        // failed stat counts as not a folder. A symbolic link is listed whatever it points to;
        // ReadOfferedFile judges it.
        const bool folder = entry->d_type == DT_DIR ||
                            (entry->d_type == DT_UNKNOWN && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        if (folder) continue;
        files.push_back(std::move(path));
    }
    // Byte-order sort, so the first match FindCertWithOUNITName offers is the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// A file a certificate folder offers (UTF-8 path), checked and read: Trusted with its certificate and key when it
// holds both and may be offered; Missing when it offers nothing (gone, unreadable, too large, no key of its
// certificate); otherwise why it may not be offered, and the CP1252 path that fails in `culprit`.
plat::FileTrust ReadOfferedFile(const std::string& path, X509Ptr& certificate, EvpPkeyPtr& key, std::string& culprit) {
    certificate.reset();
    key.reset();
    // A UTF-8 name with a character CP1252 lacks does not survive the round trip below, so it is
    // Missing rather than refused.
    const std::string cp1252 = plat::Utf8ToCp1252(path);
    // A name the settings' code page cannot write is one the checks cannot reach.
    if (plat::Cp1252ToUtf8(cp1252) != path) return plat::FileTrust::Missing;
    // A verdict other than Trusted is returned as it stands, with the culprit CheckFileTrust set.
    const plat::FileTrust trust = plat::CheckFileTrust(cp1252.c_str(), culprit);
    if (trust != plat::FileTrust::Trusted) return trust;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return plat::FileTrust::Missing;
    // From here on, the refusals NotAFile and OthersMayRead name this file.
    culprit = cp1252;
    if (!S_ISREG(st.st_mode)) return plat::FileTrust::NotAFile;
    std::vector<uint8_t> bytes;
    const plat::FileRead read = plat::ReadWholeFile(cp1252.c_str(), kMaxCertificateFileBytes, bytes);
    // Memory that runs out is the request's failure, not a file that offers nothing.
    if (read == plat::FileRead::NoMemory) throw std::bad_alloc();
    // An unreadable, too-large or unparsable file, or one whose key does not fit its certificate,
    // offers nothing.
    if (read != plat::FileRead::Ok || !ParseCertificateFile(bytes, certificate, key)) return plat::FileTrust::Missing;
    // The permission check comes only after a certificate and its key were found, so a readable
    // file without a key is Missing, not refused. Example: mode 0640 holding both gives
    // OthersMayRead; 0600 gives Trusted.
    if (st.st_mode & (S_IRGRP | S_IROTH)) {
        certificate.reset();
        key.reset();
        return plat::FileTrust::OthersMayRead;
    }
    culprit.clear();
    return plat::FileTrust::Trusted;
}

// Missing means the file offers nothing; any other verdict that is not Trusted is a refusal that
// ends a folder check or is traced.
bool Refused(plat::FileTrust trust) {
    return trust != plat::FileTrust::Trusted && trust != plat::FileTrust::Missing;
}

}  // namespace

// Stored as UTF-8. Connect copies it under the lock, so a change applies from the next Connect on.
void CSslConnection::SetCAFile(const CStdString& path) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_caFile = plat::Cp1252ToUtf8(path.GetData());
}

void CSslConnection::SetClientCertificateFolder(const CStdString& path) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // CertificateFolder reads this on every certificate search, so a change applies to the next
    // handshake that asks for a certificate.
    g_certificateFolder = plat::Cp1252ToUtf8(path.GetData());
}

plat::FileTrust CSslConnection::CheckClientCertificateFolder(const CStdString& folder, std::string& culprit) {
    culprit.clear();
    // An empty folder setting is answered Trusted without listing anything.
    if (folder.IsEmpty()) return plat::FileTrust::Trusted;
    const std::string utf8Folder = plat::Cp1252ToUtf8(folder.GetData());
    X509Ptr certificate;
    EvpPkeyPtr key;
    // Stores 0 to 3 in turn, the folder itself first, then its CA, ROOT and SPC subfolders.
    for (int store = certStoreMY; store <= certStoreSPC; ++store) {
        for (const std::string& path : OfferedFiles(utf8Folder, static_cast<CertStoreType>(store))) {
            plat::FileTrust trust = plat::FileTrust::Missing;
            try {
                trust = ReadOfferedFile(path, certificate, key, culprit);
            } catch (const std::bad_alloc&) {
                continue;  // not read now; it is checked again before it is ever offered
            }
            // The first refusal ends the scan, with the culprit ReadOfferedFile left.
            if (Refused(trust)) return trust;
        }
    }
    culprit.clear();
    return plat::FileTrust::Trusted;
}

const char* CSslConnection::TrustFaultText(plat::FileTrust why) {
    switch (why) {
        case plat::FileTrust::OtherOwner: return "a un autre utilisateur";
        case plat::FileTrust::OthersMayWrite: return "modifiable par d'autres";
        case plat::FileTrust::NotAFile: return "pas un fichier ordinaire";
        case plat::FileTrust::OthersMayRead: return "cle privee lisible par d'autres";
        // Verdicts without a text, Trusted and Missing among them, give the empty string.
        default: return "";
    }
}

// Port 443 unless SetPortConnect changes it; the request ID starts at 0 and each successful
// Connect adds one.
CSslConnection::CSslConnection()
    : m_hConnect(false), m_wPort(443), m_dwSecurityFlags(kDefaultSecurityFlags), m_certStoreType(certStoreMY), m_lastErrorCode(0), m_ReqID(0), m_certRequested(false), m_certFailed(false) {}

CSslConnection::~CSslConnection() { ClearHandles(); }

void CSslConnection::SetError(const char* text, unsigned int code) {
    m_strLastError = text;
    m_lastErrorCode = code;
}

// Also drops the cached client certificate (m_pContext) and key (m_hStore), so after a new Connect
// the folder is searched again.
void CSslConnection::ClearHandles() {
    m_hSession.reset();
    m_hRequest.reset();
    m_hConnect = false;
    m_pContext.reset();
    m_hStore.reset();
}

// Translates a bad_alloc anywhere in Connect into error code 8 and false.
bool CSslConnection::ConnectToHttpsServer(const CStdString& verb) {
    try {
        return Connect(verb);
    } catch (const std::bad_alloc&) {
        return MemoryFailure();
    }
}

bool CSslConnection::SendHttpsRequest(const CStdString& body) {
    try {
        return Send(body);
    } catch (const std::bad_alloc&) {
        return MemoryFailure();
    }
}

bool CSslConnection::MemoryFailure() {
    SetError("Memory Exception occured", kErrorNotEnoughMemory);
    return false;
}

bool CSslConnection::Connect(const CStdString& verb) {
    // Releases whatever an earlier request of this object left, so each connect starts from
    // nothing.
    ClearHandles();
    // Once Cancel was called, every later connect fails here, because nothing clears the flag.
    if (m_cancelled) {
        SetError("Cannot perform http request", kErrorInternetOperationCancelled);
        return false;
    }
    CurlGlobalInit();
    m_hSession.reset(curl_easy_init());
    if (!m_hSession) {
        SetError("Cannot open internet", kErrorNotEnoughMemory);
        return false;
    }

    // Checked before the name goes into the URL; a refused name also releases the handle just
    // made.
    if (!IsPlainServerName(m_strServerName.GetData())) {
        SetError("Cannot connect to internet", kErrorInternetInvalidUrl);
        ClearHandles();
        return false;
    }
    m_hConnect = true;

    std::string object = plat::Cp1252ToUtf8(m_strObjectName.GetData());
    if (object.empty() || object[0] != '/') object.insert(object.begin(), '/');
    m_url = "https://" + std::string(m_strServerName.GetData()) + ":" + std::to_string(m_wPort) + object;

    std::string caFile;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        caFile = g_caFile;
    }
    // Only "POST" (exactly) lists accepted types; libcurl's own default Accept line is removed otherwise.
    bool post = std::strcmp(verb.GetData(), "POST") == 0;
    // m_hRequest owns the list head. Each append returns the head, or null when it fails.
    m_hRequest.reset(curl_slist_append(nullptr, post ? "Accept: */*" : "Accept:"));
    // The empty "Expect:" line stops libcurl from waiting for a 100-continue before it sends a
    // body.
    struct curl_slist* more = m_hRequest ? curl_slist_append(m_hRequest.get(), "Expect:") : nullptr;
    bool ok = m_hRequest && more;
    // Once one step has failed, ok stays false and no later option is set; a single check below
    // then covers every option.
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(m_hSession.get(), option, value) == CURLE_OK; };
    set(CURLOPT_URL, m_url.c_str());
    set(CURLOPT_CUSTOMREQUEST, verb.GetData());
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty setting leaves libcurl's default CA bundle in place.
    if (!caFile.empty()) set(CURLOPT_CAINFO, caFile.c_str());
    set(CURLOPT_SSL_CTX_FUNCTION, &CSslConnection::SslContextFunction);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &CSslConnection::WriteReply);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_NOSIGNAL, 1L);
    // The progress function lets Cancel end a transfer that waits on the network.
    set(CURLOPT_XFERINFOFUNCTION, &CSslConnection::Progress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_CONNECTTIMEOUT, 60L);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, 60L);
    if (!m_strAgentName.IsEmpty()) set(CURLOPT_USERAGENT, m_strAgentName.GetData());
    if (!ok) {
        SetError("Cannot perform http request", kErrorInternetInternalError);
        ClearHandles();
        return false;
    }
    // The request ID grows only when the connect succeeded.
    ++m_ReqID;
    return true;
}

bool CSslConnection::Send(const CStdString& body) {
    // Send needs a successful Connect since the last ClearHandles; a failed Connect clears the
    // handle, so this rejects it.
    if (!m_hSession || !m_hConnect) {
        SetError("Cannot perform http request\n", kErrorInternetIncorrectHandleState);
        return false;
    }
    // Per-attempt state is reset so nothing from an earlier send leaks into this one.
    m_reply.clear();
    m_status = 0;
    m_certRequested = m_certFailed = m_outOfMemory = false;

    if (!body.IsEmpty()) {
        // Appending keeps the list's head; only a list that did not exist yet is a new one to own.
        struct curl_slist* headers =
            curl_slist_append(m_hRequest.get(), "Content-Type: application/x-www-form-urlencoded");
        if (headers && !m_hRequest) m_hRequest.reset(headers);
        // The size is set before the copy, so libcurl copies exactly GetLength bytes rather than
        // stopping at a zero byte.
        curl_easy_setopt(m_hSession.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.GetLength()));
        curl_easy_setopt(m_hSession.get(), CURLOPT_COPYPOSTFIELDS, body.GetData());
    }
    // Set after any append, so the Content-Type line is sent as well.
    curl_easy_setopt(m_hSession.get(), CURLOPT_HTTPHEADER, m_hRequest.get());

    // The client certificate is chosen inside the handshake, when the server asks for it, so one attempt
    // answers the certificate request.
    CURLcode rc = curl_easy_perform(m_hSession.get());
    if (rc == CURLE_OK) {
        // Any HTTP status counts as success here; GetAnswer decides whether the status is a
        // service answer.
        curl_easy_getinfo(m_hSession.get(), CURLINFO_RESPONSE_CODE, &m_status);
        return true;
    }
    // Memory that ran out inside a callback, where no exception may pass through the library.
    if (m_outOfMemory) return MemoryFailure();

    // The server asked for a certificate and none was found, so this reports code 12044 and drops
    // the handles.
    if (m_certRequested && m_certFailed) {
        SetError("Cannot perform http request, client authentication needed but couldnt detect required client "
                 "certificate\n",
                 kErrorInternetClientAuthCertNeeded);
        ClearHandles();
        return false;
    }
    // Failures not listed below keep the internal-error code.
    unsigned int code = kErrorInternetInternalError;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: code = kErrorInternetNameNotResolved; break;
    case CURLE_COULDNT_CONNECT: code = kErrorInternetCannotConnect; break;
    case CURLE_OPERATION_TIMEDOUT: code = kErrorInternetTimeout; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: code = kErrorInternetConnectionReset; break;
    case CURLE_SSL_CONNECT_ERROR: code = kErrorInternetSecurityChannelError; break;
    case CURLE_ABORTED_BY_CALLBACK: code = kErrorInternetOperationCancelled; break;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = 0;
        // OpenSSL's verification result tells an unknown authority, a date problem and a name
        // mismatch apart.
        curl_easy_getinfo(m_hSession.get(), CURLINFO_SSL_VERIFYRESULT, &verify);
        switch (verify) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED: code = kErrorInternetInvalidCa; break;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED: code = kErrorInternetSecCertDateInvalid; break;
        default: code = kErrorInternetSecCertCnInvalid;  // the chain holds but the name does not match
        }
        break;
    }
    default: break;
    }
    SetError("Cannot perform http request\n", code);
    return false;
}

bool CSslConnection::GetAnswer(CStdString& reply) {
    reply = GetRequestResult();
    // Example: status 404 makes the last error "HTTP 404" with code 12152, and reply still holds
    // the error page's text.
    if (m_status >= 200 && m_status <= 299) return true;
    char text[32];
    std::snprintf(text, sizeof text, "HTTP %ld", m_status);
    SetError(text, kErrorHttpInvalidServerResponse);
    return false;
}

bool CSslConnection::ReadStateNumber(const char* text, int& state) {
    if (!text || !*text) return false;
    long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Clamped at every digit so nothing overflows: "123" gives 123, "99999999999" gives
        // 2147483647, and "-1" or "12 " gives false.
        value = std::min<long long>(value * 10 + (*p - '0'), INT_MAX);
    }
    state = static_cast<int>(value);
    return true;
}

CStdString CSslConnection::GetRequestResult() {
    // Read as text in pieces of 1023 bytes: a zero byte ends its piece's contribution.
    CStdString result;
    // Example: a 2000-byte reply with a zero at byte 100 gives bytes 0 to 99 of the first piece
    // and all 977 bytes from 1023 on.
    for (size_t at = 0; at < m_reply.size(); at += 1023) {
        size_t n = std::min<size_t>(1023, m_reply.size() - at);
        const char* piece = m_reply.data() + at;
        const void* zero = std::memchr(piece, 0, n);
        if (zero) n = static_cast<size_t>(static_cast<const char*>(zero) - piece);
        result += CStdString(piece, static_cast<int>(n));
    }
    return result;
}

int CSslConnection::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which Send reports as
    // code 12017.
    return static_cast<CSslConnection*>(self)->m_cancelled ? 1 : 0;
}

size_t CSslConnection::WriteReply(char* data, size_t size, size_t count, void* self) {
    CSslConnection* connection = static_cast<CSslConnection*>(self);
    try {
        connection->m_reply.append(data, size * count);
    } catch (const std::bad_alloc&) {
        connection->m_outOfMemory = true;
        // Taking fewer bytes than were handed in makes libcurl fail the transfer; the flag lets
        // Send report the memory failure instead.
        return 0;  // ends the transfer
    }
    return size * count;
}

CURLcode CSslConnection::SslContextFunction(CURL*, void* sslContext, void* self) {
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    // Stores the connection on the SSL_CTX, so the static ClientCertCallback can find it during
    // the handshake.
    SSL_CTX_set_app_data(context, self);
    SSL_CTX_set_client_cert_cb(context, &CSslConnection::ClientCertCallback);
    return CURLE_OK;
}

int CSslConnection::ClientCertCallback(SSL* ssl, X509** certificate, EVP_PKEY** key) {
    CSslConnection* self = static_cast<CSslConnection*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    // Returning 0 makes OpenSSL send no certificate.
    if (!self) return 0;
    self->m_certRequested = true;
    bool found = false;
    try {
        found = self->SetClientCert();
    } catch (const std::bad_alloc&) {
        self->m_outOfMemory = true;
    }
    if (!found) {
        self->m_certFailed = true;
        // No certificate is sent; if the server then refuses the handshake, Send turns the two
        // flags into code 12044.
        return 0;
    }
    // OpenSSL frees what it is handed; the connection keeps its own references.
    X509_up_ref(self->m_pContext.get());
    EVP_PKEY_up_ref(self->m_hStore.get());
    *certificate = self->m_pContext.get();
    *key = self->m_hStore.get();
    return 1;
}

bool CSslConnection::SetClientCert() {
    if (m_pContext && m_hStore) return true;  // found for an earlier request of this connection
    // A value out of range from SetCertStoreType(int) is rejected here, before it can index
    // kStoreNames.
    if (static_cast<unsigned>(m_certStoreType) > certStoreSPC) {
        SetError("Cannot open system store ", kErrorInternetClientAuthCertNeeded);
        return false;
    }
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    if (!FindCertWithOUNITName(&certificate, &key)) {
        SetError("Cannot find the required certificate", kErrorInternetClientAuthCertNeeded);
        return false;
    }
    m_pContext.reset(certificate);
    m_hStore.reset(key);
    return true;
}

bool CSslConnection::FindCertWithOUNITName(X509** certificate, EVP_PKEY** key) {
    std::string unit = m_strOrganizationName.GetData();
    std::string folder = CertificateFolder();
    // Without a unit to match, or a folder, no certificate is offered.
    if (unit.empty() || folder.empty()) return false;
    X509Ptr found;
    EvpPkeyPtr foundKey;
    // The first Trusted file, in name order, whose issuer holds the unit wins. A bad_alloc from
    // ReadOfferedFile passes up to ClientCertCallback, which sets the memory flag.
    for (const std::string& path : OfferedFiles(folder, m_certStoreType)) {
        std::string culprit;
        const plat::FileTrust trust = ReadOfferedFile(path, found, foundKey, culprit);
        if (Refused(trust))
            UITraceFunc::TraceLine("certificat client ignore, ", TrustFaultText(trust), " : ", culprit.c_str());
        // found is null unless trust is Trusted, and the order of the test ensures IssuerHasUnit
        // only ever sees a certificate.
        if (trust != plat::FileTrust::Trusted || !IssuerHasUnit(found.get(), unit)) continue;
        *certificate = found.release();
        *key = foundKey.release();
        return true;
    }
    return false;
}

}  // namespace SkyvaneLib
