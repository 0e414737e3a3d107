/*
 * Signs web API requests with OAuth 1.0 HMAC-SHA1 and turns them into a header line;
 * getOAuthHeader is the entry point. It moves the URL's query pairs into a sorted map and adds the
 * oauth_ pairs with a fresh nonce and time stamp. It signs all of them with a key made from the
 * consumer and token secrets, then adds the signature under the same nonce and joins every pair.
 * Nonces come from one process-wide function pointer shared by all oAuth objects, with the clock
 * plus getrandom as the fallback. extractOAuthTokenKeySecret stores the token key and secret the
 * server answers with, and later signatures use them both in the key and in the pairs.
 */
#include "foundation/OAuth.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Sha1.h"

namespace SkyvaneLib {

using namespace oAuthLibDefaults;

namespace {

// Shared by every oAuth object, and null selects DefaultNonceTimeStamp. It is atomic so the
// pointer can be swapped while other threads load it.
std::atomic<oAuth::NonceTimeStampSource> g_nonceSource{nullptr};

// The time in seconds followed by 64 random bits in hex: unique even for many headers within one second.
void DefaultNonceTimeStamp(std::string& nonce, std::string& timeStamp) {
    // With time text T, the time stamp becomes T and the nonce becomes T followed by 16 hex
    // digits.
    char timeText[32];
    std::snprintf(timeText, sizeof timeText, "%ld", static_cast<long>(std::time(nullptr)));
    unsigned char random[8] = {};
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop keeps filling from where the
    // last call stopped.
    while (got < sizeof random) {
        ssize_t n = getrandom(random + got, sizeof random - got, 0);
        if (n <= 0) break;  // only interrupted or a kernel without getrandom; what we have still varies
        got += static_cast<size_t>(n);
    }
    char hex[2 * sizeof random + 1];
    // Each byte becomes two lowercase hex digits. The snprintf size of 3 leaves room for a
    // terminator, which the next byte overwrites; the last terminator lands in hex[16].
    for (size_t i = 0; i < sizeof random; ++i) std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
    timeStamp = timeText;
    nonce = std::string(timeText) + hex;
}

}  // namespace

// Static, so the source switches for every oAuth object at once, including objects already built.
void oAuth::setNonceTimeStampSource(NonceTimeStampSource source) { g_nonceSource.store(source); }

void oAuth::getConsumerKey(std::string& v) { v = m_consumerKey; }
void oAuth::setConsumerKey(const std::string& v) { m_consumerKey = v; }
void oAuth::getConsumerSecret(std::string& v) { v = m_consumerSecret; }
void oAuth::setConsumerSecret(const std::string& v) { m_consumerSecret = v; }
void oAuth::getOAuthTokenKey(std::string& v) { v = m_oAuthTokenKey; }
void oAuth::setOAuthTokenKey(const std::string& v) { m_oAuthTokenKey = v; }
void oAuth::getOAuthTokenSecret(std::string& v) { v = m_oAuthTokenSecret; }
void oAuth::setOAuthTokenSecret(const std::string& v) { m_oAuthTokenSecret = v; }
void oAuth::getOAuthScreenName(std::string& v) { v = m_oAuthScreenName; }
void oAuth::setOAuthScreenName(const std::string& v) { m_oAuthScreenName = v; }
void oAuth::getOAuthPin(std::string& v) { v = m_oAuthPin; }
void oAuth::setOAuthPin(const std::string& v) { m_oAuthPin = v; }

// The pointer is loaded once, so one call fills m_nonce and m_timeStamp from a single source.
void oAuth::generateNonceTimeStamp() {
    NonceTimeStampSource source = g_nonceSource.load();
    (source ? source : DefaultNonceTimeStamp)(m_nonce, m_timeStamp);
}

// Adds the oauth_ pairs to the caller's map, overwriting any that are already there. With
// generateTimestamp false it reuses the last m_nonce and m_timeStamp, so the second pass in
// getOAuthHeader adds the signature without changing the values that were signed. An empty
// signature or token key leaves that pair out, and the verifier goes in only when asked for and a
// PIN is set.
bool oAuth::buildOAuthTokenKeyValuePairs(const bool includeOAuthVerifierPin, const std::string& rawData,
                                         const std::string& oauthSignature, oAuthKeyValuePairs& keyValueMap,
                                         const bool generateTimestamp) {
    if (generateTimestamp) generateNonceTimeStamp();

    keyValueMap[OAUTHLIB_CONSUMERKEY_KEY] = m_consumerKey;
    keyValueMap[OAUTHLIB_NONCE_KEY] = m_nonce;
    if (!oauthSignature.empty()) keyValueMap[OAUTHLIB_SIGNATURE_KEY] = oauthSignature;
    keyValueMap[OAUTHLIB_SIGNATUREMETHOD_KEY] = OAUTHLIB_SIGNATUREMETHOD_VALUE;
    keyValueMap[OAUTHLIB_TIMESTAMP_KEY] = m_timeStamp;
    if (!m_oAuthTokenKey.empty()) keyValueMap[OAUTHLIB_TOKEN_KEY] = m_oAuthTokenKey;
    if (includeOAuthVerifierPin && !m_oAuthPin.empty()) keyValueMap[OAUTHLIB_VERIFIER_KEY] = m_oAuthPin;
    keyValueMap[OAUTHLIB_VERSION_KEY] = OAUTHLIB_VERSION_VALUE;

    // The caller has already encoded the data's value.
    size_t eq = rawData.find('=');
    // Only the first '=' splits the data: "a=b=c" gives key "a" and value "b=c". Data with no '='
    // adds nothing.
    if (!rawData.empty() && eq != std::string::npos) keyValueMap[rawData.substr(0, eq)] = rawData.substr(eq + 1);
    // Always true, because five pairs above are set unconditionally.
    return !keyValueMap.empty();
}

// Builds the base string METHOD&enc(url)&enc(params), where params are the pairs joined as
// key=value with '&' in sorted order. The base is signed with the key consumerSecret&tokenSecret.
bool oAuth::getSignature(const eOAuthHttpRequestType eType, const std::string& rawUrl,
                         const oAuthKeyValuePairs& rawKeyValuePairs, std::string& oAuthSignature) {
    oAuthSignature.clear();
    std::string rawParams;
    getStringFromOAuthKeyValuePairs(rawKeyValuePairs, rawParams, "&");

    std::string sigBase;
    switch (eType) {
    case eOAuthHttpGet: sigBase = "GET&"; break;
    case eOAuthHttpPost: sigBase = "POST&"; break;
    case eOAuthHttpDelete: sigBase = "DELETE&"; break;
    // A type outside the three known ones returns false and leaves the signature empty.
    default: return false;
    }
    sigBase += percentEncode(rawUrl);
    sigBase += "&";
    sigBase += percentEncode(rawParams);

    // The '&' stays even without a token secret: consumer secret "cs" and no token give the key
    // "cs&".
    std::string secretSigningKey = m_consumerSecret + "&";
    if (!m_oAuthTokenSecret.empty()) secretSigningKey += m_oAuthTokenSecret;

    unsigned char digest[20];
    HmacSha1 hmac;
    hmac.HMAC_SHA1(reinterpret_cast<const unsigned char*>(sigBase.data()), sigBase.size(),
                   reinterpret_cast<const unsigned char*>(secretSigningKey.data()), secretSigningKey.size(), digest);
    // Wipes this copy of the secrets as soon as the digest is made.
    std::fill(secretSigningKey.begin(), secretSigningKey.end(), '\0');

    // The 20-byte digest becomes 28 Base64 characters, which are then passed through percentEncode
    // so they can sit in the header as they are.
    oAuthSignature = percentEncode(base64Encode(digest, sizeof digest));
    return !oAuthSignature.empty();
}

// Returns the full header line in oAuthHttpHeader. The map ends up holding the query pairs, the
// rawData pair and the oauth_ pairs, and the header lists every pair in it.
bool oAuth::getOAuthHeader(const eOAuthHttpRequestType eType, const std::string& rawUrl, const std::string& rawData,
                           std::string& oAuthHttpHeader, const bool includeOAuthVerifierPin) {
    oAuthHttpHeader.clear();
    oAuthKeyValuePairs rawKeyValuePairs;

    std::string signedUrl = rawUrl;
    // Query pairs are signed, but the URL given to getSignature stops before '?'. For "a=1&b&c=3"
    // the map gets a and c with percent-encoded values, and "b" is skipped because it has no '='.
    size_t question = rawUrl.find('?');
    if (question != std::string::npos) {
        signedUrl = rawUrl.substr(0, question);
        std::string query = rawUrl.substr(question + 1);
        size_t start = 0;
        // The <= bound lets an empty last piece after a trailing '&' be read. The loop ends at the
        // break once no '&' remains.
        while (start <= query.size()) {
            size_t amp = query.find('&', start);
            std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            size_t eq = piece.find('=');
            if (eq != std::string::npos) rawKeyValuePairs[piece.substr(0, eq)] = percentEncode(piece.substr(eq + 1));
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
    }

    // First pass: a fresh nonce and time stamp and no signature, so oauth_signature is absent from
    // what gets signed.
    buildOAuthTokenKeyValuePairs(includeOAuthVerifierPin, rawData, "", rawKeyValuePairs, true);
    std::string signature;
    getSignature(eType, signedUrl, rawKeyValuePairs, signature);
    // Second pass: keeps the nonce and time stamp and adds the signature. The empty rawData adds
    // nothing new.
    buildOAuthTokenKeyValuePairs(includeOAuthVerifierPin, "", signature, rawKeyValuePairs, false);

    std::string params;
    getStringFromOAuthKeyValuePairs(rawKeyValuePairs, params, ",");
    oAuthHttpHeader = OAUTHLIB_AUTHHEADER_STRING + params;
    return !oAuthHttpHeader.empty();
}

// Reads oauth_token and oauth_token_secret from a form-encoded answer such as
// "oauth_token=t&oauth_token_secret=s&...", each value running up to the next '&'. A member whose
// name is not found keeps its value, and an empty answer changes nothing. Always returns true.
bool oAuth::extractOAuthTokenKeySecret(const std::string& requestTokenResponse) {
    if (requestTokenResponse.empty()) return true;

    auto valueUpToAmp = [&](const char* name, std::string& member) {
        size_t pos = requestTokenResponse.find(name);
        if (pos == std::string::npos) return;
        pos += std::char_traits<char>::length(name) + 1;  // past the name and its "="
        // A name at the very end leaves nothing to read, so the member keeps its value.
        if (pos > requestTokenResponse.size()) return;
        size_t amp = requestTokenResponse.find('&', pos);
        if (amp != std::string::npos) member = requestTokenResponse.substr(pos, amp - pos);
    };
    valueUpToAmp(OAUTHLIB_TOKEN_KEY, m_oAuthTokenKey);
    valueUpToAmp(OAUTHLIB_TOKENSECRET_KEY, m_oAuthTokenSecret);

    size_t pos = requestTokenResponse.find(OAUTHLIB_SCREENNAME_KEY);
    if (pos != std::string::npos) {
        pos += std::char_traits<char>::length(OAUTHLIB_SCREENNAME_KEY) + 1;
        // screen_name's value is taken to the end of the answer, including any pairs after it.
        if (pos <= requestTokenResponse.size()) m_oAuthScreenName = requestTokenResponse.substr(pos);
    }
    return true;
}

// Builds the whole key=value items, sorts them as strings and joins them with the separator. A ','
// separator also wraps each value in double quotes for the header: {a:1,b:2} gives a="1",b="2",
// while '&' gives a=1&b=2 for the signature base.
bool oAuth::getStringFromOAuthKeyValuePairs(const oAuthKeyValuePairs& rawParamMap, std::string& rawParams,
                                            const std::string& paramsSeperator) {
    rawParams.clear();
    std::vector<std::string> items;
    items.reserve(rawParamMap.size());
    bool quoted = paramsSeperator == ",";
    for (const auto& [key, value] : rawParamMap) items.push_back(quoted ? key + "=\"" + value + "\"" : key + "=" + value);
    std::sort(items.begin(), items.end());
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) rawParams += paramsSeperator;
        rawParams += items[i];
    }
    return !rawParams.empty();
}

}  // namespace SkyvaneLib
