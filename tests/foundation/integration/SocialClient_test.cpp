/*
 * Drives socialClient's REST and OAuth calls against a loopback HTTP server. It checks the method,
 * target, body and Authorization header of each request sent, and how replies, errors and settings
 * come back. SetUp points all three service URLs at the server, with the search one under /s and
 * the web one under /w, and sets OAuth consumer credentials and a default reply. Last fetches the
 * most recent recorded request, which identifies a call's request because each call is expected to
 * send exactly one.
 */
#include "foundation/SocialClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LoopbackServer.h"

using namespace SkyvaneLib;

namespace {

class SocialClientRest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client_.isCurlInit());
        client_.setServiceUrls(server_.Url(), server_.Url() + "/s", server_.Url() + "/w");
        client_.getOAuth().setConsumerKey("ck");
        client_.getOAuth().setConsumerSecret("cs");
        server_.SetReply(200, "reply body");
    }
    loopback::Request Last() {
        auto requests = server_.Requests();
        // Gives an empty Request when nothing was recorded, so a failing check reports a mismatch
        // instead of reading past the end.
        return requests.empty() ? loopback::Request{} : requests.back();
    }

    loopback::Server server_;
    socialClient client_;
};

}  // namespace

TEST_F(SocialClientRest, RequestTable) {
    // JSON makes each path end in .json; a fresh client uses .xml, as the next test shows.
    client_.setTwitterApiType(eSocialClientApiFormatJson);
    // Rows to note: a count of 500 is cut to 200, and without a screen name the user timeline
    // query starts with "?&". Spaces and & in bodies become %20 and %26, userGet with true asks by
    // user_id, and search goes to the /s service URL.
    struct Case {
        std::function<bool()> call;
        const char* method;
        const char* target;
        const char* body;
    } cases[] = {
        {[&] { return client_.search("live"); }, "GET", "/s/search.json?q=live", ""},
        {[&] { return client_.statusUpdate("on air now"); }, "POST", "/1/statuses/update.json", "status=on%20air%20now"},
        {[&] { return client_.statusShowById("42"); }, "GET", "/1/statuses/show/42.json", ""},
        {[&] { return client_.statusDestroyById("42"); }, "DELETE", "/1/statuses/destroy/42.json", ""},
        {[&] { return client_.mentionsGet("7"); }, "GET", "/1/statuses/mentions.json?since_id=7", ""},
        {[&] { return client_.timelineUserGet(true, true, 500); }, "GET",
         "/1/statuses/user_timeline.json?&count=200&include_rts=1&trim_user=1", ""},
        {[&] { return client_.timelineUserGet(false, false, 20, "bob"); }, "GET",
         "/1/statuses/user_timeline.json?screen_name=bob&count=20", ""},
        {[&] { return client_.userGet("12", true); }, "GET", "/1/users/show.json?user_id=12", ""},
        {[&] { return client_.friendsGet(); }, "GET", "/1/statuses/friends.json", ""},
        {[&] { return client_.directMessageSend("bob", "hi & bye"); }, "POST",
         "/1/direct_messages/new.json?screen_name=bob", "text=hi%20%26%20bye"},
        {[&] { return client_.friendshipCreate("bob"); }, "POST", "/1/friendships/create.json?screen_name=bob",
         "text=dummy"},
        {[&] { return client_.friendshipShow("9", true); }, "GET", "/1/friendships/show.json?target_id=9", ""},
        {[&] { return client_.blockDestroy("bob"); }, "DELETE", "/1/blocks/destroy/bob.json", ""},
        {[&] { return client_.savedSearchCreate("a b"); }, "POST", "/1/saved_searches/create.json", "query=a%20b"},
        {[&] { return client_.trendsWeeklyGet(); }, "GET", "/1/trends/weekly.json", ""},
    };
    // Each call must add exactly one request; its OAuth header must carry the consumer key and a
    // signature, and the reply body must be stored as the last web response.
    for (const auto& c : cases) {
        size_t before = server_.Requests().size();
        EXPECT_TRUE(c.call()) << c.target;
        ASSERT_EQ(server_.Requests().size(), before + 1) << c.target;
        loopback::Request r = Last();
        EXPECT_EQ(r.method, c.method) << c.target;
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.body, c.body) << c.target;
        std::string authorization = r.Header("Authorization");
        // rfind at position 0 checks that the header starts with "OAuth ".
        EXPECT_EQ(authorization.rfind("OAuth ", 0), 0u) << authorization;
        EXPECT_NE(authorization.find("oauth_consumer_key=\"ck\""), std::string::npos) << authorization;
        EXPECT_NE(authorization.find("oauth_signature=\""), std::string::npos) << authorization;
        EXPECT_EQ(client_.getLastWebResponse(), "reply body");
    }
}

TEST_F(SocialClientRest, XmlFormatAndRequiredArguments) {
    EXPECT_TRUE(client_.trendsGet());
    EXPECT_EQ(Last().target, "/1/trends.xml");
    // An unknown format value makes paths end in .xml.
    client_.setTwitterApiType(static_cast<eSocialClientApiFormatType>(7));  // unknown: back to XML
    EXPECT_TRUE(client_.favoriteGet());
    EXPECT_EQ(Last().target, "/1/favorites.xml");

    // An empty required argument must make the call return false without sending anything.
    size_t before = server_.Requests().size();
    EXPECT_FALSE(client_.statusUpdate(""));
    EXPECT_FALSE(client_.userGet(""));
    EXPECT_FALSE(client_.directMessageSend("bob", ""));
    EXPECT_FALSE(client_.friendshipDestroy(""));
    EXPECT_EQ(server_.Requests().size(), before);
}

TEST_F(SocialClientRest, ErrorRepliesCompleteAndFailedTransfersReportTheirError) {
    server_.SetReply(404, "missing");
    // An HTTP error status still counts as a completed transfer: the call returns true and stores
    // the error page as the response.
    EXPECT_TRUE(client_.timelinePublicGet());
    EXPECT_EQ(client_.getLastWebResponse(), "missing");

    int deadPort;
    {
        // Starting and destroying a server leaves a port with no listener, so connecting to it
        // fails.
        loopback::Server gone;
        deadPort = gone.Port();
    }
    client_.setServiceUrls("http://127.0.0.1:" + std::to_string(deadPort), "", "");
    EXPECT_FALSE(client_.timelinePublicGet());
    std::string error;
    client_.getLastCurlError(error);
    EXPECT_FALSE(error.empty());
    // A failed transfer leaves no stale response from the earlier call.
    EXPECT_TRUE(client_.getLastWebResponse().empty());
}

TEST_F(SocialClientRest, ProxySettingsKeepOldValuesOnEmptyText) {
    client_.setProxyServerIp("127.0.0.1");
    client_.setProxyServerPort(std::to_string(server_.Port()));
    // An empty IP is ignored, and the earlier value is kept.
    client_.setProxyServerIp("");
    EXPECT_EQ(client_.getProxyServerIp(), "127.0.0.1");
    // Through the proxy, the request line carries the absolute URL.
    client_.setServiceUrls("http://api.invalid", "", "");
    EXPECT_TRUE(client_.trendsGet());
    EXPECT_EQ(Last().target, "http://api.invalid/1/trends.xml");
}

TEST_F(SocialClientRest, OAuthStepsRequestTokenPinAndAccessToken) {
    server_.SetReply(200, "oauth_token=req&oauth_token_secret=rs&oauth_callback_confirmed=true");
    std::string authorizeUrl;
    ASSERT_TRUE(client_.oAuthRequestToken(authorizeUrl));
    // The token from the reply is appended to the authorize URL under the web service URL.
    EXPECT_EQ(authorizeUrl, server_.Url() + "/w/oauth/authorize?oauth_token=req");
    EXPECT_EQ(Last().target, "/w/oauth/request_token");

    client_.setTwitterUsername("user");
    client_.setTwitterPassword("pw");
    // A page holding the login form's hidden fields and a code element; the PIN step posts the
    // form back with the credentials and reads the PIN from the code element.
    server_.SetReply(200,
                     "<input name=\"authenticity_token\" type=\"hidden\" value=\"AT1\" />"
                     "<input name=\"oauth_token\" type=\"hidden\" value=\"req\" />"
                     "<div id=\"code-desc\"><code>98765</code></div>");
    ASSERT_TRUE(client_.oAuthHandlePIN(authorizeUrl));
    loopback::Request post = Last();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body,
              "oauth_token=req&authenticity_token=AT1&session[username_or_email]=user&session[password]=pw");
    std::string pin;
    client_.getOAuth().getOAuthPin(pin);
    EXPECT_EQ(pin, "98765");

    server_.SetReply(200, "oauth_token=acc&oauth_token_secret=as&user_id=1&screen_name=studio");
    ASSERT_TRUE(client_.oAuthAccessToken());
    // The access-token request must carry the PIN as oauth_verifier.
    EXPECT_NE(Last().Header("Authorization").find("oauth_verifier=\"98765\""), std::string::npos);
    std::string key, secret, name;
    client_.getOAuth().getOAuthTokenKey(key);
    client_.getOAuth().getOAuthTokenSecret(secret);
    client_.getOAuth().getOAuthScreenName(name);
    EXPECT_EQ(key, "acc");
    EXPECT_EQ(secret, "as");
    EXPECT_EQ(name, "studio");

    // A page without the form makes the PIN step fail.
    server_.SetReply(200, "<html>no form here</html>");
    EXPECT_FALSE(client_.oAuthHandlePIN(authorizeUrl));
}
