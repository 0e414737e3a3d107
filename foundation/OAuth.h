// OAuth 1.0 request signing with HMAC-SHA1: builds the "Authorization: OAuth " header line of a web API request.
#pragma once

#include <map>
#include <string>

namespace SkyvaneLib {

// Only these three values produce a signature; getSignature rejects any other value.
typedef enum _eOAuthHttpRequestType {
    eOAuthHttpGet = 1,
    eOAuthHttpPost = 2,
    eOAuthHttpDelete = 3
} eOAuthHttpRequestType;

// Sorted by key with one value per key, so setting a key again replaces its value.
typedef std::map<std::string, std::string> oAuthKeyValuePairs;

namespace oAuthLibDefaults {
// Pair names that the signer writes into the map and looks for in token answers, plus text markers
// that the client searches for in web pages.
inline constexpr const char* OAUTHLIB_CONSUMERKEY_KEY = "oauth_consumer_key";
inline constexpr const char* OAUTHLIB_CALLBACK_KEY = "oauth_callback";
inline constexpr const char* OAUTHLIB_VERSION_KEY = "oauth_version";
inline constexpr const char* OAUTHLIB_SIGNATUREMETHOD_KEY = "oauth_signature_method";
inline constexpr const char* OAUTHLIB_SIGNATURE_KEY = "oauth_signature";
inline constexpr const char* OAUTHLIB_TIMESTAMP_KEY = "oauth_timestamp";
inline constexpr const char* OAUTHLIB_NONCE_KEY = "oauth_nonce";
// Also the start of oauth_token_secret, so a text search for this name finds whichever of the two
// comes first.
inline constexpr const char* OAUTHLIB_TOKEN_KEY = "oauth_token";
inline constexpr const char* OAUTHLIB_TOKENSECRET_KEY = "oauth_token_secret";
inline constexpr const char* OAUTHLIB_VERIFIER_KEY = "oauth_verifier";
// Parsed by extractOAuthTokenKeySecret up to the end of the answer.
inline constexpr const char* OAUTHLIB_SCREENNAME_KEY = "screen_name";
inline constexpr const char* OAUTHLIB_AUTHENTICITY_TOKEN_KEY = "authenticity_token";
inline constexpr const char* OAUTHLIB_SESSIONUSERNAME_KEY = "session[username_or_email]";
inline constexpr const char* OAUTHLIB_SESSIONPASSWORD_KEY = "session[password]";
// These markers and the two end tags below bracket the authenticity token, the request token and
// the PIN that socialClient cuts out of HTML pages with CutBetween.
inline constexpr const char* OAUTHLIB_AUTHENTICITY_TOKEN_TWITTER_RESP_KEY = "authenticity_token\" type=\"hidden\" value=\"";
inline constexpr const char* OAUTHLIB_TOKEN_TWITTER_RESP_KEY = "oauth_token\" type=\"hidden\" value=\"";
inline constexpr const char* OAUTHLIB_PIN_TWITTER_RESP_KEY = "code-desc\"><code>";
inline constexpr const char* OAUTHLIB_TOKEN_END_TAG_TWITTER_RESP = "\" />";
inline constexpr const char* OAUTHLIB_PIN_END_TAG_TWITTER_RESP = "</code>";
// Prefix of the line that getOAuthHeader returns, trailing space included.
inline constexpr const char* OAUTHLIB_AUTHHEADER_STRING = "Authorization: OAuth ";
inline constexpr const char* OAUTHLIB_SIGNATUREMETHOD_VALUE = "HMAC-SHA1";
inline constexpr const char* OAUTHLIB_VERSION_VALUE = "1.0";
}  // namespace oAuthLibDefaults

// Holds the credentials and the current nonce used to sign requests. Set the consumer key and
// secret before signing; the token fields start empty and are filled from server answers or from
// the setters.
class oAuth {
public:
    oAuth() = default;
    ~oAuth() = default;
    // A copy carries every secret and the current nonce and time stamp.
    oAuth(const oAuth&) = default;
    oAuth& operator=(const oAuth&) = default;

    void getConsumerKey(std::string& consumerKey);
    void setConsumerKey(const std::string& consumerKey);
    void getConsumerSecret(std::string& consumerSecret);
    void setConsumerSecret(const std::string& consumerSecret);
    void getOAuthTokenKey(std::string& oAuthTokenKey);
    void setOAuthTokenKey(const std::string& oAuthTokenKey);
    void getOAuthTokenSecret(std::string& oAuthTokenSecret);
    void setOAuthTokenSecret(const std::string& oAuthTokenSecret);
    void getOAuthScreenName(std::string& oAuthScreenName);
    void setOAuthScreenName(const std::string& oAuthScreenName);
    void getOAuthPin(std::string& oAuthPin);
    void setOAuthPin(const std::string& oAuthPin);

    // Signs one request and returns the whole header line. includeOAuthVerifierPin adds
    // oauth_verifier from the stored PIN, which oAuthAccessToken uses when trading the request
    // token.
    bool getOAuthHeader(const eOAuthHttpRequestType eType, const std::string& rawUrl, const std::string& rawData,
                        std::string& oAuthHttpHeader, const bool includeOAuthVerifierPin = false);
    bool extractOAuthTokenKeySecret(const std::string& requestTokenResponse);

    // Where nonces and time stamps come from. The default takes the clock and getrandom; tests install a fixed
    // source (null restores the default).
    typedef void (*NonceTimeStampSource)(std::string& nonce, std::string& timeStamp);
    // Takes effect for every instance in the process.
    static void setNonceTimeStampSource(NonceTimeStampSource source);

private:
    void generateNonceTimeStamp();
    bool buildOAuthTokenKeyValuePairs(const bool includeOAuthVerifierPin, const std::string& rawData,
                                      const std::string& oauthSignature, oAuthKeyValuePairs& keyValueMap,
                                      const bool generateTimestamp);
    bool getSignature(const eOAuthHttpRequestType eType, const std::string& rawUrl,
                      const oAuthKeyValuePairs& rawKeyValuePairs, std::string& oAuthSignature);
    bool getStringFromOAuthKeyValuePairs(const oAuthKeyValuePairs& rawParamMap, std::string& rawParams,
                                         const std::string& paramsSeperator);

    std::string m_consumerKey;
    std::string m_consumerSecret;
    // Sent as the oauth_token pair when not empty, and replaced by extractOAuthTokenKeySecret.
    std::string m_oAuthTokenKey;
    // Forms the part of the signing key after the '&'.
    std::string m_oAuthTokenSecret;
    // Sent as oauth_verifier only when getOAuthHeader is asked to include it.
    std::string m_oAuthPin;
    // Written by generateNonceTimeStamp and read by both passes of buildOAuthTokenKeyValuePairs,
    // so one header uses one nonce and one time stamp.
    std::string m_nonce;
    std::string m_timeStamp;
    std::string m_oAuthScreenName;
};

}  // namespace SkyvaneLib
