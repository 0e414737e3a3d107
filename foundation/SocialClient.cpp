/*
 * Wraps one curl easy handle as a client for a social web API, with every request signed by the
 * embedded oAuth object. Each API method builds a URL from the configured base URLs and the chosen
 * .xml or .json suffix, then calls performGet, performPost or performDelete. Those clear the
 * response buffer, reapply the proxy, callback and login options only when their flags mark them
 * stale, ask m_oAuth for a header and pass everything to performRequest. Response bytes collect in
 * m_callbackData through curlCallback and stay there until the next request. Authorization takes
 * three calls in order: oAuthRequestToken, oAuthHandlePIN, oAuthAccessToken.
 */
#include "foundation/SocialClient.h"

#include <cstring>

#include "foundation/Base64.h"

namespace SkyvaneLib {

using namespace oAuthLibDefaults;

namespace {

// Defaults for the API, search and web bases; setServiceUrls replaces all three.
const char* const kDefaultApiUrl = "https://api.twitter.com";
const char* const kDefaultSearchUrl = "https://search.twitter.com";
const char* const kDefaultWebUrl = "https://twitter.com";

// Cuts the text between a start marker and the next end marker; false when either is missing.
bool CutBetween(const std::string& page, const char* start, const char* end, std::string& out) {
    // For the page "x<code>42</code>" with markers "<code>" and "</code>", out becomes "42". The
    // end marker is searched for only after the start marker.
    size_t from = page.find(start);
    if (from == std::string::npos) return false;
    from += std::strlen(start);
    size_t to = page.find(end, from);
    if (to == std::string::npos) return false;
    out = page.substr(from, to - from);
    return true;
}

}  // namespace

// All three option flags start false, so the first request applies the proxy, callback and login
// options.
socialClient::socialClient()
    : m_curlProxyParamsSet(false), m_curlLoginParamsSet(false),
      m_curlCallbackParamsSet(false), m_eApiFormatType(eSocialClientApiFormatXml), m_apiUrl(kDefaultApiUrl),
      m_searchUrl(kDefaultSearchUrl), m_webUrl(kDefaultWebUrl) {
    std::memset(m_errorBuffer, 0, sizeof m_errorBuffer);
    CurlGlobalInit();
    // curl_easy_init can return null. In that case every perform method and OAuth step returns
    // false, and isCurlInit reports false.
    m_curlHandle.reset(curl_easy_init());
}

socialClient::~socialClient() = default;

void socialClient::setTwitterApiType(eSocialClientApiFormatType eType) {
    // Any value other than Json selects Xml.
    m_eApiFormatType = (eType == eSocialClientApiFormatJson) ? eSocialClientApiFormatJson : eSocialClientApiFormatXml;
}

bool socialClient::isCurlInit() { return m_curlHandle != nullptr; }

// These getters hand out references. Writing through them does not clear the option flags, so curl
// keeps the old proxy or login values until a setter marks them stale.
std::string& socialClient::getTwitterUsername() { return m_twitterUsername; }
std::string& socialClient::getTwitterPassword() { return m_twitterPassword; }
std::string& socialClient::getProxyServerIp() { return m_proxyServerIp; }
std::string& socialClient::getProxyServerPort() { return m_proxyServerPort; }
std::string& socialClient::getProxyUserName() { return m_proxyUserName; }
std::string& socialClient::getProxyPassword() { return m_proxyPassword; }

// Each setter ignores an empty value; otherwise it clears the matching flag so the next request
// reapplies that group of options.
void socialClient::setTwitterUsername(const std::string& v) {
    if (v.empty()) return;
    m_twitterUsername = v;
    m_curlLoginParamsSet = false;
}
void socialClient::setTwitterPassword(const std::string& v) {
    if (v.empty()) return;
    m_twitterPassword = v;
    m_curlLoginParamsSet = false;
}
void socialClient::setProxyServerIp(const std::string& v) {
    if (v.empty()) return;
    m_proxyServerIp = v;
    m_curlProxyParamsSet = false;
}
void socialClient::setProxyServerPort(const std::string& v) {
    if (v.empty()) return;
    m_proxyServerPort = v;
    m_curlProxyParamsSet = false;
}
void socialClient::setProxyUserName(const std::string& v) {
    if (v.empty()) return;
    m_proxyUserName = v;
    m_curlProxyParamsSet = false;
}
void socialClient::setProxyPassword(const std::string& v) {
    if (v.empty()) return;
    m_proxyPassword = v;
    m_curlProxyParamsSet = false;
}

// Unlike the other setters, this one accepts empty strings.
void socialClient::setServiceUrls(const std::string& apiUrl, const std::string& searchUrl, const std::string& webUrl) {
    m_apiUrl = apiUrl;
    m_searchUrl = searchUrl;
    m_webUrl = webUrl;
}

// Holds only the body of the latest request, because every request clears it first.
std::string& socialClient::getLastWebResponse() { return m_callbackData; }

void socialClient::getLastCurlError(std::string& outErrResp) {
    // Forces a terminator into the last byte before copying, so the copy stops inside the buffer.
    m_errorBuffer[sizeof m_errorBuffer - 1] = '\0';
    outErrResp = m_errorBuffer;
}

oAuth& socialClient::getOAuth() { return m_oAuth; }

// Same append as curlCallback; null data or a zero size adds nothing.
int socialClient::saveLastWebResponse(const char* data, size_t size) {
    if (!data || !size) return 0;
    m_callbackData.append(data, size);
    return static_cast<int>(size);
}

// libcurl write callback: appends size*nmemb bytes to the client passed through CURLOPT_WRITEDATA.
// Returning 0 for a null object or null data makes curl stop the transfer with an error.
size_t socialClient::curlCallback(char* data, size_t size, size_t nmemb, socialClient* pTwitterObj) {
    if (!pTwitterObj || !data) return 0;
    pTwitterObj->m_callbackData.append(data, size * nmemb);
    return size * nmemb;
}

void socialClient::clearCurlCallbackBuffers() {
    m_callbackData.clear();
    // Clears the curl error text too, so getLastCurlError reports only the current request.
    std::memset(m_errorBuffer, 0, sizeof m_errorBuffer);
}

// Joins with ':' as curl expects for host:port and user:password; for example "host" and "8080"
// give "host:8080".
void socialClient::utilMakeCurlParams(std::string& outStr, const std::string& inParam1, const std::string& inParam2) {
    outStr = inParam1 + ":" + inParam2;
}

// Adds the user as the query: userInfo "42" with isUserId gives baseUrl?user_id=42, and without it
// baseUrl?screen_name=42. An empty userInfo leaves baseUrl unchanged.
void socialClient::utilMakeUrlForUser(std::string& outUrl, const std::string& baseUrl, const std::string& userInfo,
                                      const bool isUserId) {
    outUrl = baseUrl;
    if (!userInfo.empty()) {
        outUrl += "?";
        outUrl += isUserId ? "user_id=" : "screen_name=";
        outUrl += userInfo;
    }
}

std::string socialClient::apiUrl(const char* path) const {
    // Path "/1/trends" in JSON mode gives m_apiUrl followed by "/1/trends.json".
    return m_apiUrl + path + (m_eApiFormatType == eSocialClientApiFormatJson ? ".json" : ".xml");
}

void socialClient::prepareCurlProxy() {
    if (m_curlProxyParamsSet) return;
    // Both proxy options are cleared before being applied, so they reflect only the current
    // fields. curl copies string options, so the local strings may go out of scope afterwards.
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_PROXY, nullptr);
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_PROXYUSERPWD, nullptr);
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    if (!m_proxyServerIp.empty()) {
        std::string proxy;
        utilMakeCurlParams(proxy, m_proxyServerIp, m_proxyServerPort);
        curl_easy_setopt(m_curlHandle.get(), CURLOPT_PROXY, proxy.c_str());
        // Proxy credentials are set only when both the user name and the password are present.
        if (!m_proxyUserName.empty() && !m_proxyPassword.empty()) {
            std::string userPass;
            utilMakeCurlParams(userPass, m_proxyUserName, m_proxyPassword);
            curl_easy_setopt(m_curlHandle.get(), CURLOPT_PROXYUSERPWD, userPass.c_str());
        }
    }
    m_curlProxyParamsSet = true;
}

void socialClient::prepareCurlCallback() {
    if (m_curlCallbackParamsSet) return;
    // Registered once, because the error buffer, the write callback and this pointer do not change
    // between requests.
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_WRITEFUNCTION, curlCallback);
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_WRITEDATA, this);
    m_curlCallbackParamsSet = true;
}

void socialClient::prepareCurlUserPass() {
    if (m_curlLoginParamsSet) return;
    std::string userPass;
    utilMakeCurlParams(userPass, m_twitterUsername, m_twitterPassword);
    // With no user name or password this sends just ":".
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_USERPWD, userPass.c_str());
    m_curlLoginParamsSet = true;
}

void socialClient::prepareStandardParams() {
    // Clears a DELETE method left by an earlier performRequest, then clears the buffers, before
    // the options are reapplied.
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_CUSTOMREQUEST, nullptr);
    clearCurlCallbackBuffers();
    prepareCurlProxy();
    prepareCurlCallback();
    prepareCurlUserPass();
}

// Runs one request on the shared handle with the given method, URL, body and header. The caller
// must have run prepareStandardParams first.
bool socialClient::performRequest(RequestKind kind, const std::string& url, const std::string& body,
                                  const std::string& oAuthHttpHeader) {
    // A one-line header list owned by CurlSlistPtr, or no list at all when the header is empty.
    CurlSlistPtr headers(oAuthHttpHeader.empty() ? nullptr : curl_slist_append(nullptr, oAuthHttpHeader.c_str()));
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_HTTPHEADER, headers.get());
    switch (kind) {
    case kGet: curl_easy_setopt(m_curlHandle.get(), CURLOPT_HTTPGET, 1L); break;
    case kPost:
        curl_easy_setopt(m_curlHandle.get(), CURLOPT_POST, 1L);
        // Always set: an earlier request's body must never be sent again.
        curl_easy_setopt(m_curlHandle.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        // POSTFIELDSIZE is set first so COPYPOSTFIELDS copies exactly that many bytes. curl keeps
        // its own copy after body goes away.
        curl_easy_setopt(m_curlHandle.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
        break;
    case kDelete:
        // DELETE goes out with an empty body of size 0.
        curl_easy_setopt(m_curlHandle.get(), CURLOPT_CUSTOMREQUEST, "DELETE");
        curl_easy_setopt(m_curlHandle.get(), CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(m_curlHandle.get(), CURLOPT_COPYPOSTFIELDS, "");
        break;
    }
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_URL, url.c_str());
    // Blocks until the transfer ends; the response bytes arrive through curlCallback into
    // m_callbackData.
    CURLcode rc = curl_easy_perform(m_curlHandle.get());
    // Detaches the list before CurlSlistPtr frees it, so the handle keeps no pointer to freed
    // memory.
    curl_easy_setopt(m_curlHandle.get(), CURLOPT_HTTPHEADER, nullptr);
    return rc == CURLE_OK;
}

bool socialClient::performGet(const std::string& getUrl) {
    if (!m_curlHandle) return false;
    prepareStandardParams();
    std::string header;
    // Signs with the full URL, query included, so the query pairs enter the signature.
    m_oAuth.getOAuthHeader(eOAuthHttpGet, getUrl, "", header);
    return performRequest(kGet, getUrl, "", header);
}

// Uses a header the caller has already built, as the OAuth steps do.
bool socialClient::performGet(const std::string& getUrl, const std::string& oAuthHttpHeader) {
    if (!m_curlHandle) return false;
    prepareStandardParams();
    return performRequest(kGet, getUrl, "", oAuthHttpHeader);
}

bool socialClient::performDelete(const std::string& deleteUrl) {
    if (!m_curlHandle) return false;
    prepareStandardParams();
    std::string header;
    m_oAuth.getOAuthHeader(eOAuthHttpDelete, deleteUrl, "", header);
    return performRequest(kDelete, deleteUrl, "", header);
}

// dataStr goes into the signature as one pair and also goes out as the body.
bool socialClient::performPost(const std::string& postUrl, std::string dataStr) {
    if (!m_curlHandle) return false;
    prepareStandardParams();
    std::string header;
    m_oAuth.getOAuthHeader(eOAuthHttpPost, postUrl, dataStr, header);
    return performRequest(kPost, postUrl, dataStr, header);
}

// ---------------------------------------------------------------- API methods

bool socialClient::search(const std::string& query) {
    // Always the .json search path on m_searchUrl, whatever the format setting.
    return performGet(m_searchUrl + "/search" + ".json" + "?" + "q=" + query);
}

bool socialClient::statusUpdate(const std::string& newStatus) {
    if (newStatus.empty()) return false;
    // The status text is passed through percentEncode before it becomes the body "status=...".
    return performPost(apiUrl("/1/statuses/update"), "status=" + percentEncode(newStatus));
}

bool socialClient::statusShowById(const std::string& statusId) {
    if (statusId.empty()) return false;
    return performGet(apiUrl(("/1/statuses/show/" + statusId).c_str()));
}

bool socialClient::statusDestroyById(const std::string& statusId) {
    if (statusId.empty()) return false;
    return performDelete(apiUrl(("/1/statuses/destroy/" + statusId).c_str()));
}

bool socialClient::timelinePublicGet() { return performGet(apiUrl("/1/statuses/public_timeline")); }
bool socialClient::featuredUsersGet() { return performGet(apiUrl("/1/statuses/featured")); }
bool socialClient::timelineFriendsGet() { return performGet(apiUrl("/1/statuses/friends_timeline")); }

bool socialClient::mentionsGet(const std::string& sinceId) {
    std::string url = apiUrl("/1/statuses/mentions");
    if (!sinceId.empty()) url += "?since_id=" + sinceId;
    return performGet(url);
}

bool socialClient::timelineUserGet(const bool trimUser, const bool includeRetweets, const unsigned int tweetCount,
                                   const std::string& userInfo, const bool isUserId) {
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/statuses/user_timeline"), userInfo, isUserId);
    if (userInfo.empty()) url += "?";
    // Counts above 200 are sent as 200, and 0 sends no count. Example in XML mode: userInfo "42",
    // isUserId and count 5 give ...user_timeline.xml?user_id=42&count=5.
    if (tweetCount) url += "&count=" + std::to_string(tweetCount > 200 ? 200u : tweetCount);
    if (includeRetweets) url += "&include_rts=1";
    if (trimUser) url += "&trim_user=1";
    return performGet(url);
}

bool socialClient::userGet(const std::string& userInfo, const bool isUserId) {
    if (userInfo.empty()) return false;
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/users/show"), userInfo, isUserId);
    return performGet(url);
}

bool socialClient::friendsGet(const std::string& userInfo, const bool isUserId) {
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/statuses/friends"), userInfo, isUserId);
    return performGet(url);
}

bool socialClient::followersGet(const std::string& userInfo, const bool isUserId) {
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/statuses/followers"), userInfo, isUserId);
    return performGet(url);
}

bool socialClient::directMessageGet() { return performGet(apiUrl("/1/direct_messages")); }

// The recipient goes into the URL query and the message into the body.
bool socialClient::directMessageSend(const std::string& to, const std::string& dMsg, const bool isUserId) {
    if (to.empty() || dMsg.empty()) return false;
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/direct_messages/new"), to, isUserId);
    return performPost(url, "text=" + percentEncode(dMsg));
}

bool socialClient::directMessageGetSent() { return performGet(apiUrl("/1/direct_messages/sent")); }

bool socialClient::directMessageDestroyById(const std::string& dMsgId) {
    if (dMsgId.empty()) return false;
    return performDelete(apiUrl(("/1/direct_messages/destroy/" + dMsgId).c_str()));
}

bool socialClient::friendshipCreate(const std::string& userInfo, const bool isUserId) {
    if (userInfo.empty()) return false;
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/friendships/create"), userInfo, isUserId);
    // The body is a fixed text pair.
    return performPost(url, "text=" + percentEncode("dummy"));
}

bool socialClient::friendshipDestroy(const std::string& userInfo, const bool isUserId) {
    if (userInfo.empty()) return false;
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/friendships/destroy"), userInfo, isUserId);
    return performDelete(url);
}

bool socialClient::friendshipShow(const std::string& userInfo, const bool isUserId) {
    std::string url = apiUrl("/1/friendships/show");
    // Uses target_id or target_screen_name rather than the names that utilMakeUrlForUser writes.
    if (!userInfo.empty()) url += std::string("?") + (isUserId ? "target_id=" : "target_screen_name=") + userInfo;
    return performGet(url);
}

bool socialClient::friendsIdsGet(const std::string& userInfo, const bool isUserId) {
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/friends/ids"), userInfo, isUserId);
    return performGet(url);
}

bool socialClient::followersIdsGet(const std::string& userInfo, const bool isUserId) {
    std::string url;
    utilMakeUrlForUser(url, apiUrl("/1/followers/ids"), userInfo, isUserId);
    return performGet(url);
}

bool socialClient::accountRateLimitGet() { return performGet(apiUrl("/1/account/rate_limit_status")); }
bool socialClient::favoriteGet() { return performGet(apiUrl("/1/favorites")); }

bool socialClient::favoriteCreate(const std::string& statusId) {
    return performPost(apiUrl(("/1/favorites/create/" + statusId).c_str()), "text=" + percentEncode("dummy"));
}

bool socialClient::favoriteDestroy(const std::string& statusId) {
    return performDelete(apiUrl(("/1/favorites/destroy/" + statusId).c_str()));
}

bool socialClient::blockCreate(const std::string& userInfo) {
    return performPost(apiUrl(("/1/blocks/create/" + userInfo).c_str()), "text=" + percentEncode("dummy"));
}

bool socialClient::blockDestroy(const std::string& userInfo) {
    return performDelete(apiUrl(("/1/blocks/destroy/" + userInfo).c_str()));
}

bool socialClient::savedSearchGet() { return performGet(apiUrl("/1/saved_searches")); }

bool socialClient::savedSearchShow(const std::string& searchId) {
    return performGet(apiUrl(("/1/saved_searches/show/" + searchId).c_str()));
}

bool socialClient::savedSearchCreate(const std::string& query) {
    return performPost(apiUrl("/1/saved_searches/create"), "query=" + percentEncode(query));
}

bool socialClient::savedSearchDestroy(const std::string& searchId) {
    return performDelete(apiUrl(("/1/saved_searches/destroy/" + searchId).c_str()));
}

// Each trend call is one GET on a fixed path with no parameters.
bool socialClient::trendsGet() { return performGet(apiUrl("/1/trends")); }
bool socialClient::trendsDailyGet() { return performGet(apiUrl("/1/trends/daily")); }
bool socialClient::trendsWeeklyGet() { return performGet(apiUrl("/1/trends/weekly")); }
bool socialClient::trendsCurrentGet() { return performGet(apiUrl("/1/trends/current")); }
bool socialClient::trendsAvailableGet() { return performGet(apiUrl("/1/trends/available")); }

// ---------------------------------------------------------------- OAuth steps

bool socialClient::oAuthRequestToken(std::string& authorizeUrl) {
    // Step one: fetches a request token from the web base, stores its key and secret in m_oAuth,
    // and returns the page URL where the user grants access.
    authorizeUrl.clear();
    if (!m_curlHandle) return false;
    std::string url = m_webUrl + "/oauth/request_token";
    std::string header;
    if (!m_oAuth.getOAuthHeader(eOAuthHttpGet, url, "", header)) return false;
    if (!performGet(url, header)) return false;
    // The parsed key and secret replace any token in m_oAuth, so the next headers are signed with
    // the request token.
    m_oAuth.extractOAuthTokenKeySecret(m_callbackData);
    std::string tokenKey;
    m_oAuth.getOAuthTokenKey(tokenKey);
    authorizeUrl = m_webUrl + "/oauth/authorize?oauth_token=" + tokenKey;
    return true;
}

bool socialClient::oAuthHandlePIN(const std::string& authorizeUrl) {
    // Step two: loads the authorize page and scrapes its hidden authenticity and oauth tokens. It
    // then posts the login form with the stored user name and password and cuts the PIN out of the
    // answer into m_oAuth.
    if (!m_curlHandle) return false;
    std::string header;
    m_oAuth.getOAuthHeader(eOAuthHttpGet, authorizeUrl, "", header);
    if (!performGet(authorizeUrl, header)) return false;

    std::string authenticityToken, oauthToken;
    if (!CutBetween(m_callbackData, OAUTHLIB_AUTHENTICITY_TOKEN_TWITTER_RESP_KEY,
                    OAUTHLIB_TOKEN_END_TAG_TWITTER_RESP, authenticityToken) ||
        !CutBetween(m_callbackData, OAUTHLIB_TOKEN_TWITTER_RESP_KEY, OAUTHLIB_TOKEN_END_TAG_TWITTER_RESP, oauthToken))
        return false;

    std::string body = std::string(OAUTHLIB_TOKEN_KEY) + "=" + oauthToken + "&" + OAUTHLIB_AUTHENTICITY_TOKEN_KEY +
                       "=" + authenticityToken + "&" + OAUTHLIB_SESSIONUSERNAME_KEY + "=" + m_twitterUsername + "&" +
                       OAUTHLIB_SESSIONPASSWORD_KEY + "=" + m_twitterPassword;
    // The form body is not passed to getOAuthHeader, so it is not part of this signature.
    m_oAuth.getOAuthHeader(eOAuthHttpPost, authorizeUrl, "", header);
    // Called directly because performRequest does not call it. It also clears the authorize page
    // from m_callbackData, so the PIN is searched for only in the login answer.
    prepareStandardParams();
    bool sent = performRequest(kPost, authorizeUrl, body, header);
    // Wipes the password from the local body; curl sent its own copy made by COPYPOSTFIELDS.
    std::fill(body.begin(), body.end(), '\0');
    if (!sent) return false;

    std::string pin;
    if (!CutBetween(m_callbackData, OAUTHLIB_PIN_TWITTER_RESP_KEY, OAUTHLIB_PIN_END_TAG_TWITTER_RESP, pin))
        return false;
    m_oAuth.setOAuthPin(pin);
    return true;
}

bool socialClient::oAuthAccessToken() {
    // Step three: signs with the PIN as oauth_verifier, then stores the access token key and
    // secret from the answer, replacing the request token.
    if (!m_curlHandle) return false;
    std::string url = m_webUrl + "/oauth/access_token";
    std::string header;
    if (!m_oAuth.getOAuthHeader(eOAuthHttpGet, url, "", header, true)) return false;
    if (!performGet(url, header)) return false;
    m_oAuth.extractOAuthTokenKeySecret(m_callbackData);
    return true;
}

}  // namespace SkyvaneLib
