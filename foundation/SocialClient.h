// A libcurl web client: the HTTP file download the update uses, and a REST API client signed with OAuth.
#pragma once

#include <curl/curl.h>

#include <string>

#include "foundation/CurlOwners.h"
#include "foundation/Download.h"
#include "foundation/OAuth.h"

namespace SkyvaneLib {

typedef enum _eSocialClientApiFormatType {
    eSocialClientApiFormatXml = 0,
    eSocialClientApiFormatJson = 1
} eSocialClientApiFormatType;

class socialClient {
public:
    socialClient();
    ~socialClient();
    // The easy handle is shared by a copy, never duplicated; nothing copies the object.
    socialClient(const socialClient&) = delete;
    socialClient& operator=(const socialClient&) = delete;

    // Downloads url into the new file path; false on success, true on failure. The file is created (owner-only,
    // never over an existing file or link) when the first data arrives; an HTTP error status is a failure.
    static bool curlDownLoadFile(const char* url, const char* path, void* progressFunction);
    // Stores the transfer's current speed in the DownLoadProgressInfo and returns 0 (go on).
    static int curlInfoDownLoadFile(void* info, double dlTotal, double dlNow, double ulTotal, double ulNow);

    // Settings
    void setTwitterApiType(eSocialClientApiFormatType eType);
    bool isCurlInit();
    std::string& getTwitterUsername();
    std::string& getTwitterPassword();
    void setTwitterUsername(const std::string& userName);
    void setTwitterPassword(const std::string& passWord);
    std::string& getProxyServerIp();
    std::string& getProxyServerPort();
    std::string& getProxyUserName();
    std::string& getProxyPassword();
    void setProxyServerIp(const std::string& proxyServerIp);
    void setProxyServerPort(const std::string& proxyServerPort);
    void setProxyUserName(const std::string& proxyUserName);
    void setProxyPassword(const std::string& proxyPassword);
    // Where the service lives: scheme and host of the API, search and web (authorisation) endpoints.
    void setServiceUrls(const std::string& apiUrl, const std::string& searchUrl, const std::string& webUrl);

    std::string& getLastWebResponse();
    void getLastCurlError(std::string& outErrResp);
    oAuth& getOAuth();
    int saveLastWebResponse(const char* data, size_t size);

    // API methods: true when libcurl completed the transfer (HTTP error replies included).
    bool search(const std::string& query);
    bool statusUpdate(const std::string& newStatus);
    bool statusShowById(const std::string& statusId);
    bool statusDestroyById(const std::string& statusId);
    bool timelinePublicGet();
    bool featuredUsersGet();
    bool timelineFriendsGet();
    bool mentionsGet(const std::string& sinceId = "");
    bool timelineUserGet(const bool trimUser, const bool includeRetweets, const unsigned int tweetCount,
                         const std::string& userInfo = "", const bool isUserId = false);
    bool userGet(const std::string& userInfo, const bool isUserId = false);
    bool friendsGet(const std::string& userInfo = "", const bool isUserId = false);
    bool followersGet(const std::string& userInfo = "", const bool isUserId = false);
    bool directMessageGet();
    bool directMessageSend(const std::string& to, const std::string& dMsg, const bool isUserId = false);
    bool directMessageGetSent();
    bool directMessageDestroyById(const std::string& dMsgId);
    bool friendshipCreate(const std::string& userInfo, const bool isUserId = false);
    bool friendshipDestroy(const std::string& userInfo, const bool isUserId = false);
    bool friendshipShow(const std::string& userInfo, const bool isUserId = false);
    bool friendsIdsGet(const std::string& userInfo, const bool isUserId = false);
    bool followersIdsGet(const std::string& userInfo, const bool isUserId = false);
    bool accountRateLimitGet();
    bool favoriteGet();
    bool favoriteCreate(const std::string& statusId);
    bool favoriteDestroy(const std::string& statusId);
    bool blockCreate(const std::string& userInfo);
    bool blockDestroy(const std::string& userInfo);
    bool savedSearchGet();
    bool savedSearchShow(const std::string& searchId);
    bool savedSearchCreate(const std::string& query);
    bool savedSearchDestroy(const std::string& searchId);
    bool trendsGet();
    bool trendsDailyGet();
    bool trendsWeeklyGet();
    bool trendsCurrentGet();
    bool trendsAvailableGet();

    // OAuth steps
    bool oAuthRequestToken(std::string& authorizeUrl);
    bool oAuthAccessToken();
    bool oAuthHandlePIN(const std::string& authorizeUrl);

private:
    enum RequestKind { kGet, kPost, kDelete };

    void prepareCurlProxy();
    void prepareCurlCallback();
    void prepareCurlUserPass();
    void prepareStandardParams();
    bool performGet(const std::string& getUrl);
    bool performGet(const std::string& getUrl, const std::string& oAuthHttpHeader);
    bool performDelete(const std::string& deleteUrl);
    bool performPost(const std::string& postUrl, std::string dataStr = "");
    bool performRequest(RequestKind kind, const std::string& url, const std::string& body,
                        const std::string& oAuthHttpHeader);
    void clearCurlCallbackBuffers();
    void utilMakeCurlParams(std::string& outStr, const std::string& inParam1, const std::string& inParam2);
    void utilMakeUrlForUser(std::string& outUrl, const std::string& baseUrl, const std::string& userInfo,
                            const bool isUserId);
    std::string apiUrl(const char* path) const;
    static size_t curlCallback(char* data, size_t size, size_t nmemb, socialClient* pTwitterObj);

    CurlPtr m_curlHandle;
    char m_errorBuffer[1024];
    std::string m_callbackData;
    bool m_curlProxyParamsSet;
    bool m_curlLoginParamsSet;
    bool m_curlCallbackParamsSet;
    std::string m_proxyServerIp;
    std::string m_proxyServerPort;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    std::string m_twitterUsername;
    std::string m_twitterPassword;
    eSocialClientApiFormatType m_eApiFormatType;
    oAuth m_oAuth;
    std::string m_apiUrl;
    std::string m_searchUrl;
    std::string m_webUrl;
};

}  // namespace SkyvaneLib
