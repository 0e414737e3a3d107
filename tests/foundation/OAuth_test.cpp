/*
 * Drives the OAuth header builder and the token reply parser. The fixture installs a fixed nonce
 * and timestamp source so that signatures repeat, and it removes that source afterwards. This
 * leaves the nonce test below, which does not use the fixture, on the normal source. Signatures
 * are checked against a known header or recomputed with OpenSSL's HMAC over a signature base
 * string built by hand. Field pulls single quoted values out of the finished header.
 */
#include "foundation/OAuth.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <string>

#include "foundation/Base64.h"

using namespace SkyvaneLib;

namespace {

void FixedNonce(std::string& nonce, std::string& timeStamp) {
    nonce = "kllo9940pd9333jh";
    timeStamp = "1191242096";
}

class OAuthSigner : public ::testing::Test {
protected:
    void SetUp() override { oAuth::setNonceTimeStampSource(&FixedNonce); }
    void TearDown() override { oAuth::setNonceTimeStampSource(nullptr); }

    // Returns the text between name=" and the next quote, or the marker "<absent>" when the header
    // has no such item. Because the equals sign and the quote are part of the search,
    // oauth_signature does not match oauth_signature_method.
    static std::string Field(const std::string& header, const std::string& name) {
        size_t p = header.find(name + "=\"");
        if (p == std::string::npos) return "<absent>";
        p += name.size() + 2;
        return header.substr(p, header.find('"', p) - p);
    }
};

}  // namespace

TEST_F(OAuthSigner, PublishedExampleSignsAndBuildsTheHeader) {
    oAuth signer;
    signer.setConsumerKey("dpf43f3p2l4k3l03");
    signer.setConsumerSecret("kd24iq12o263ja94");
    signer.setOAuthTokenKey("nnpp935s01sl7vtp");
    signer.setOAuthTokenSecret("pfsferu6ol9j7j98");
    std::string header;
    ASSERT_TRUE(signer.getOAuthHeader(eOAuthHttpGet, "http://photos.example.net/photos?file=vacation.jpg&size=original",
                                      "", header));
    // The signature's "+", "/" and "=" are percent-encoded; the query pairs are listed too, items sorted.
    EXPECT_EQ(header,
              "Authorization: OAuth file=\"vacation.jpg\",oauth_consumer_key=\"dpf43f3p2l4k3l03\","
              "oauth_nonce=\"kllo9940pd9333jh\",oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\","
              "oauth_signature_method=\"HMAC-SHA1\",oauth_timestamp=\"1191242096\",oauth_token=\"nnpp935s01sl7vtp\","
              "oauth_version=\"1.0\",size=\"original\"");
}

TEST_F(OAuthSigner, EmptyTokenSecretSignsWithConsumerSecretAndAmpersand) {
    oAuth signer;
    signer.setConsumerKey("ck");
    signer.setConsumerSecret("cs");
    std::string header;
    ASSERT_TRUE(signer.getOAuthHeader(eOAuthHttpPost, "http://h/p", "status=hi%20there", header));
    // The base string is the method, the encoded URL and the encoded, sorted parameter list,
    // joined by "&". The body's already encoded %20 is encoded again to %2520 here, while the
    // header carries it only once.
    const std::string base =
        "POST&http%3A%2F%2Fh%2Fp&oauth_consumer_key%3Dck%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method"
        "%3DHMAC-SHA1%26oauth_timestamp%3D1191242096%26oauth_version%3D1.0%26status%3Dhi%2520there";
    unsigned char digest[20];
    unsigned int len = 0;
    // With no token secret the HMAC key is the consumer secret followed by a bare "&", three bytes
    // in all.
    HMAC(EVP_sha1(), "cs&", 3, reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &len);
    EXPECT_EQ(Field(header, "oauth_signature"), percentEncode(base64Encode(digest, 20)));
    EXPECT_EQ(Field(header, "status"), "hi%20there");
    EXPECT_EQ(Field(header, "oauth_token"), "<absent>");
}

TEST_F(OAuthSigner, QueryPiecesWithoutEqualsAreSkippedAndPinOnlyWhenAsked) {
    oAuth signer;
    signer.setConsumerKey("ck");
    signer.setOAuthPin("4242");
    std::string header;
    ASSERT_TRUE(signer.getOAuthHeader(eOAuthHttpGet, "http://h/p?q=a b&flag", "", header));
    EXPECT_EQ(Field(header, "q"), "a%20b");
    EXPECT_EQ(header.find("flag"), std::string::npos);
    EXPECT_EQ(Field(header, "oauth_verifier"), "<absent>");
    // The PIN goes into the header as oauth_verifier only when the last argument is true. The
    // first call leaves it out even though a PIN is set.
    ASSERT_TRUE(signer.getOAuthHeader(eOAuthHttpGet, "http://h/p", "", header, true));
    EXPECT_EQ(Field(header, "oauth_verifier"), "4242");
}

TEST_F(OAuthSigner, UnknownRequestKindBuildsTheHeaderWithoutSignature) {
    oAuth signer;
    std::string header;
    // Four lies outside the named request kinds. The header is still built and still names
    // HMAC-SHA1, but it carries no signature.
    ASSERT_TRUE(signer.getOAuthHeader(static_cast<eOAuthHttpRequestType>(4), "http://h/p", "", header));
    EXPECT_EQ(Field(header, "oauth_signature"), "<absent>");
    EXPECT_EQ(Field(header, "oauth_signature_method"), "HMAC-SHA1");
}

TEST(OAuthNonce, HeadersMadeInTheSameSecondCarryDistinctNonces) {
    oAuth signer;
    std::string first, second;
    ASSERT_TRUE(signer.getOAuthHeader(eOAuthHttpGet, "http://h/p", "", first));
    ASSERT_TRUE(signer.getOAuthHeader(eOAuthHttpGet, "http://h/p", "", second));
    auto nonce = [](const std::string& h) {
        // 13 is the length of oauth_nonce=" so p lands on the first character of the value.
        size_t p = h.find("oauth_nonce=\"") + 13;
        return h.substr(p, h.find('"', p) - p);
    };
    // Without the fixed source, two calls made back to back must still get different nonces, and
    // each nonce must be longer than 16 characters.
    EXPECT_NE(nonce(first), nonce(second));
    EXPECT_GT(nonce(first).size(), 16u);
}

TEST(OAuthReply, ExtractTokenKeySecretTable) {
    struct Case {
        const char* reply;
        const char* key;
        const char* secret;
        const char* screenName;
    } cases[] = {
        {"oauth_token=tk&oauth_token_secret=ts&user_id=12&screen_name=bob", "tk", "ts", "bob"},
        // The secret ends the reply: without a following "&" it stays as it was.
        {"oauth_token=tk&oauth_token_secret=ts", "tk", "old-secret", "old-name"},
        {"", "old-key", "old-secret", "old-name"},
        {"nothing here", "old-key", "old-secret", "old-name"},
    };
    for (const auto& c : cases) {
        oAuth signer;
        signer.setOAuthTokenKey("old-key");
        signer.setOAuthTokenSecret("old-secret");
        signer.setOAuthScreenName("old-name");
        // The call reports success even for an empty reply or one with no known item. Any field it
        // does not find keeps its earlier value.
        EXPECT_TRUE(signer.extractOAuthTokenKeySecret(c.reply));
        std::string key, secret, name;
        signer.getOAuthTokenKey(key);
        signer.getOAuthTokenSecret(secret);
        signer.getOAuthScreenName(name);
        EXPECT_EQ(key, c.key) << c.reply;
        EXPECT_EQ(secret, c.secret) << c.reply;
        EXPECT_EQ(name, c.screenName) << c.reply;
    }
}
