/*
 * Integration tests run CSslConnection against a loopback TLS server on 127.0.0.1. The suite
 * builds its certificates once in a temporary directory and points the class-wide CA file and
 * client-certificate folder at them. Each test starts a Tls server with a chosen certificate and,
 * optionally, a client CA it asks for. The tests then check what the server recorded, the reply,
 * and the error text and code left on the connection. Tests that switch the client-certificate
 * folder set it back to the certs folder, because the setting is static and shared by every later
 * test.
 */
#include "foundation/SslConnection.h"

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "support/FailingAllocations.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;
using testsupport::g_allocationFailed;
using testsupport::t_allocationsBeforeFailure;

namespace {

// Certificates made once for the suite: a trusted CA and its server certificate for 127.0.0.1, a server
// certificate for another name, one from an unknown CA, and client certificates from two issuing units.
class HttpsClient : public ::testing::Test {
protected:
    // Everything is put behind static pointers so it outlives each single test and is freed once
    // by TearDownTestSuite.
    static void SetUpTestSuite() {
        tmp_ = new testsupport::TempDir("ssl_test");
        dir_ = new std::string(tmp_->path());
        std::filesystem::create_directory(*dir_ + "/certs");

        ca_ = new loopback::KeyAndCert;
        // Only the roots pass a null issuer and true; every leaf below passes one of these roots
        // as issuer and false.
        loopback::MakeCert(*ca_, "Test Root", "Test Root Unit", nullptr, true, nullptr);
        server_ = new loopback::KeyAndCert;
        // Its IP entry matches the server name Request sets, so this is the certificate every
        // passing test serves.
        loopback::MakeCert(*server_, "127.0.0.1", nullptr, ca_, false, "IP:127.0.0.1");
        otherName_ = new loopback::KeyAndCert;
        loopback::MakeCert(*otherName_, "localhost", nullptr, ca_, false, "DNS:localhost");
        unknownCa_ = new loopback::KeyAndCert;
        loopback::MakeCert(*unknownCa_, "Unknown Root", nullptr, nullptr, true, nullptr);
        unknownServer_ = new loopback::KeyAndCert;
        // Right name, but its issuer is not in ca.pem, so the chain cannot be verified.
        loopback::MakeCert(*unknownServer_, "127.0.0.1", nullptr, unknownCa_, false, "IP:127.0.0.1");

        clientCa_ = new loopback::KeyAndCert;
        loopback::MakeCert(*clientCa_, "Client Issuer", "Tessaly Clients", nullptr, true, nullptr);
        otherClientCa_ = new loopback::KeyAndCert;
        loopback::MakeCert(*otherClientCa_, "Other Issuer", "Other Unit", nullptr, true, nullptr);
        // The client certificates are locals: after setup only their PEM files in the certs folder
        // are used.
        loopback::KeyAndCert client, otherClient;
        loopback::MakeCert(client, "studio user", nullptr, clientCa_, false, nullptr);
        loopback::MakeCert(otherClient, "other user", nullptr, otherClientCa_, false, nullptr);
        // Files are tried in name order: the non-matching one comes first.
        loopback::WritePem(*dir_ + "/certs/a-other.pem", otherClient.cert, otherClient.key);
        // Issued by clientCa_, whose unit is the default unit Request passes, so this is the file
        // a matching connection should pick.
        loopback::WritePem(*dir_ + "/certs/b-studio.pem", client.cert, client.key);
        // Only the trusted root goes into the CA file, without a key, so the unknown CA stays
        // untrusted.
        loopback::WritePem(*dir_ + "/ca.pem", ca_->cert, nullptr);

        // These setters are static: they apply to every CSslConnection the suite creates.
        CSslConnection::SetCAFile((*dir_ + "/ca.pem").c_str());
        CSslConnection::SetClientCertificateFolder((*dir_ + "/certs").c_str());
    }
    static void TearDownTestSuite() {
        for (auto* k : {ca_, server_, otherName_, unknownCa_, unknownServer_, clientCa_, otherClientCa_}) delete k;
        delete dir_;
        delete tmp_;
    }

    // Binds a server context to a loopback server for one test; it is released in the destructor
    // at scope end.
    struct Tls {
        SSL_CTX* context;
        std::unique_ptr<loopback::Server> server;
        Tls(const loopback::KeyAndCert& cert, const loopback::KeyAndCert* clientCa)
            : context(loopback::MakeServerContext(cert, clientCa)), server(new loopback::Server(context)) {}
        ~Tls() {
            // The server goes first because it was built on the context freed next.
            server.reset();
            SSL_CTX_free(context);
        }
    };

    // The callers' order: configure, connect, send, read.
    static bool Request(int port, const char* verb, const char* body, CStdString* reply, CSslConnection& c,
                        const char* unit = "Tessaly Clients") {
        c.SetAgentName("Tessaly");
        c.SetCertStoreType(certStoreMY);
        c.SetObjectName("/service/login.php?account=guest");
        c.SetOrganizationName(unit);
        c.SetPortConnect(port);
        c.SetServerName("127.0.0.1");
        if (!c.ConnectToHttpsServer(verb)) return false;
        if (!c.SendHttpsRequest(body)) return false;
        if (reply) *reply = c.GetRequestResult();
        return true;
    }

    static testsupport::TempDir* tmp_;
    static std::string* dir_;
    static loopback::KeyAndCert *ca_, *server_, *otherName_, *unknownCa_, *unknownServer_, *clientCa_, *otherClientCa_;
};

testsupport::TempDir* HttpsClient::tmp_;
std::string* HttpsClient::dir_;
loopback::KeyAndCert *HttpsClient::ca_, *HttpsClient::server_, *HttpsClient::otherName_, *HttpsClient::unknownCa_,
    *HttpsClient::unknownServer_, *HttpsClient::clientCa_, *HttpsClient::otherClientCa_;

}  // namespace

TEST_F(HttpsClient, RequestHeadersTable) {
    Tls tls(*server_, nullptr);
    tls.server->SetReply(200, "<login>ok</login>");
    struct Case {
        const char* verb;
        const char* body;
        bool contentType;
        bool accept;
    } cases[] = {
        {"GET", "", false, false},
        {"POST", "event=<e>1</e>", true, true},
        {"post", "event=x", true, false},  // only the exact verb "POST" lists accepted types
        {"POST", "", false, true},
    };
    for (const auto& c : cases) {
        CSslConnection connection;
        CStdString reply;
        ASSERT_TRUE(Request(tls.server->Port(), c.verb, c.body, &reply, connection)) << connection.GetLastErrorString();
        EXPECT_STREQ(reply.GetData(), "<login>ok</login>");
        loopback::Request r = tls.server->Requests().back();
        EXPECT_EQ(r.method, c.verb);
        EXPECT_EQ(r.target, "/service/login.php?account=guest");
        EXPECT_EQ(r.body, c.body);
        // Value and presence are both checked, so a missing header and a wrong value fail
        // separately.
        EXPECT_EQ(r.Header("Content-Type") == "application/x-www-form-urlencoded", c.contentType) << c.verb << c.body;
        EXPECT_EQ(r.HasHeader("Content-Type"), c.contentType) << c.verb << c.body;
        EXPECT_EQ(r.Header("Accept") == "*/*", c.accept) << c.verb;
        EXPECT_EQ(r.HasHeader("Accept"), c.accept) << c.verb;
        EXPECT_EQ(r.Header("User-Agent"), "Tessaly");
    }
}

TEST_F(HttpsClient, LongReplyArrivesWholeAndRequestIdsCount) {
    Tls tls(*server_, nullptr);
    std::string body;
    // 5000 bytes cycling through a to z, far longer than a short reply, to check nothing is cut or
    // reordered.
    for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
    tls.server->SetReply(200, body);
    CSslConnection connection;
    connection.SetRequestID(5);
    CStdString reply;
    ASSERT_TRUE(Request(tls.server->Port(), "GET", "", &reply, connection));
    EXPECT_EQ(std::string(reply.GetData()), body);
    // Each completed request adds one to the ID: 5 becomes 6 here and 7 after the next request.
    EXPECT_EQ(connection.GetRequestID(), 6);
    ASSERT_TRUE(Request(tls.server->Port(), "GET", "", &reply, connection));
    EXPECT_EQ(connection.GetRequestID(), 7);

    // An empty body must still succeed and give an empty result, not the previous reply.
    tls.server->SetReply(200, "");
    ASSERT_TRUE(Request(tls.server->Port(), "GET", "", &reply, connection));
    EXPECT_STREQ(reply.GetData(), "");
}

TEST_F(HttpsClient, ServerNamesThatWouldReshapeTheUrlAreRefused) {
    // Each name is empty or holds a character (/, @, :, space, ?, #) that would change the URL if
    // pasted in; all are refused before any connection.
    for (const char* name : {"", "evil.example/x", "user@127.0.0.1", "127.0.0.1:1", "a b", "h?x", "h#x"}) {
        CSslConnection connection;
        connection.SetServerName(name);
        EXPECT_FALSE(connection.ConnectToHttpsServer("GET")) << name;
        EXPECT_STREQ(connection.GetLastErrorString(), "Cannot connect to internet") << name;
        // A send after a refused connect fails as well.
        EXPECT_FALSE(connection.SendHttpsRequest(""));
    }
}

TEST_F(HttpsClient, UntrustedOrMismatchedServerCertificatesFail) {
    struct Case {
        const loopback::KeyAndCert* cert;
        int code;
    } cases[] = {{unknownServer_, 12045}, {otherName_, 12038}};
    for (const auto& c : cases) {
        Tls tls(*c.cert, nullptr);
        CSslConnection connection;
        EXPECT_FALSE(Request(tls.server->Port(), "GET", "", nullptr, connection));
        EXPECT_STREQ(connection.GetLastErrorString(), "Cannot perform http request\n");
        EXPECT_EQ(connection.GetLastErrorCode(), c.code);
        // The handshake fails before any HTTP is sent, so the server records nothing.
        EXPECT_TRUE(tls.server->Requests().empty());
    }
}

TEST_F(HttpsClient, ClientCertificateIsChosenByTheIssuerUnitWhenTheServerAsks) {
    Tls tls(*server_, clientCa_);
    tls.server->SetReply(200, "welcome");
    CSslConnection connection;
    CStdString reply;
    ASSERT_TRUE(Request(tls.server->Port(), "GET", "", &reply, connection)) << connection.GetLastErrorString();
    EXPECT_STREQ(reply.GetData(), "welcome");

    // A different, differently cased or empty unit finds no certificate: the unit match is exact
    // and case-sensitive.
    for (const char* unit : {"Nobody", "tessaly clients", ""}) {
        CSslConnection without;
        EXPECT_FALSE(Request(tls.server->Port(), "GET", "", nullptr, without, unit)) << unit;
        EXPECT_STREQ(without.GetLastErrorString(),
                     "Cannot perform http request, client authentication needed but couldnt detect required client "
                     "certificate\n");
        EXPECT_EQ(without.GetLastErrorCode(), 12044);
    }
    // Only the first, matching connection got as far as a request.
    EXPECT_EQ(tls.server->Requests().size(), 1u);
}

TEST_F(HttpsClient, ClientCertificateFromAPkcs12FileWithoutPassphrase) {
    loopback::KeyAndCert client;
    loopback::MakeCert(client, "studio user", nullptr, clientCa_, false, nullptr);
    std::string folder = *dir_ + "/p12";
    std::filesystem::create_directory(folder);
    // An empty passphrase, the case this test covers.
    PKCS12* p12 = PKCS12_create("", "studio", client.key, client.cert, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(p12, nullptr);
    FILE* f = std::fopen((folder + "/studio.p12").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Owner-only access, so the file passes the permission check shown in the last test.
    fchmod(fileno(f), 0600);
    i2d_PKCS12_fp(f, p12);
    std::fclose(f);
    PKCS12_free(p12);

    CSslConnection::SetClientCertificateFolder(folder.c_str());
    Tls tls(*server_, clientCa_);
    tls.server->SetReply(200, "p12 welcome");
    CSslConnection connection;
    CStdString reply;
    bool sent = Request(tls.server->Port(), "GET", "", &reply, connection);
    // Set back before the assertion, which would return early and leave the shared folder pointing
    // here.
    CSslConnection::SetClientCertificateFolder((*dir_ + "/certs").c_str());
    ASSERT_TRUE(sent) << connection.GetLastErrorString();
    EXPECT_STREQ(reply.GetData(), "p12 welcome");
}

// Memory that runs out anywhere in a request (the server asks for the client certificate, the reply is long) ends
// the request with the memory text, never with an exception that reaches the caller's worker.
TEST_F(HttpsClient, AnAllocationThatFailsEndsTheRequestWithTheMemoryText) {
    Tls tls(*server_, clientCa_);
    tls.server->SetReply(200, std::string(20000, 'r'));
    int failures = 0;
    // n is the number of allocations allowed before one fails; it grows until a run finishes with
    // none failed.
    for (long n = 0; n < 100000; ++n) {
        CSslConnection c;
        c.SetAgentName("Tessaly");
        c.SetObjectName("/service/event.php");
        c.SetOrganizationName("Tessaly Clients");
        c.SetPortConnect(tls.server->Port());
        c.SetServerName("127.0.0.1");
        g_allocationFailed = false;
        // The failure point is armed only around connect and send, after the setters above.
        t_allocationsBeforeFailure = n;
        bool sent = false;
        try {
            sent = c.ConnectToHttpsServer("POST") && c.SendHttpsRequest("event=<evenement></evenement>");
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "allocation " << n << " escaped";
        }
        // Disarmed before any check runs, so gtest's own allocations are not the ones made to
        // fail.
        t_allocationsBeforeFailure = -1;
        // No injected failure means n passed every allocation of the request, so the whole
        // 20000-byte reply must have arrived.
        if (!g_allocationFailed) {
            EXPECT_TRUE(sent) << c.GetLastErrorString();
            EXPECT_EQ(c.GetRequestResult().GetLength(), 20000);
            break;
        }
        ++failures;
        EXPECT_FALSE(sent) << n;
        EXPECT_STREQ(c.GetLastErrorString(), "Memory Exception occured") << n;
        // Each injected failure, wherever it hit, must end with the memory text and code 8.
        EXPECT_EQ(c.GetLastErrorCode(), 8) << n;
    }
    // More than three failed runs show the failures hit several points of the request, not only
    // the first.
    EXPECT_GT(failures, 3);
}

// A file of the folder that others may change, or whose key they may read, is never offered, even in a private
// folder and with the wanted unit: the server that asks gets no certificate.
TEST_F(HttpsClient, AClientCertificateOthersMayChangeOrReadIsNotOffered) {
    loopback::KeyAndCert client;
    loopback::MakeCert(client, "studio user", nullptr, clientCa_, false, nullptr);
    const std::string folder = *dir_ + "/private";
    std::filesystem::create_directory(folder);
    // The folder is owner-only, so any refusal comes from the file's own mode.
    chmod(folder.c_str(), 0700);
    ASSERT_TRUE(loopback::WritePem(folder + "/studio.pem", client.cert, client.key));
    CSslConnection::SetClientCertificateFolder(folder.c_str());
    Tls tls(*server_, clientCa_);
    tls.server->SetReply(200, "welcome");
    const struct {
        mode_t mode;
        const char* traced;  // empty: offered
    } cases[] = {{0666, "modifiable par d'autres"}, {0620, "modifiable par d'autres"},
                 {0644, "cle privee lisible par d'autres"}, {0600, ""}};
    for (const auto& c : cases) {
        ASSERT_EQ(chmod((folder + "/studio.pem").c_str(), c.mode), 0);
        testsupport::TraceCapture trace;
        CSslConnection connection;
        const bool sent = Request(tls.server->Port(), "GET", "", nullptr, connection);
        // A case with an empty traced text is the only one expected to succeed.
        EXPECT_EQ(sent, !*c.traced) << std::oct << c.mode;
        if (*c.traced) {
            EXPECT_EQ(connection.GetLastErrorCode(), 12044) << std::oct << c.mode;
            EXPECT_TRUE(trace.Contains(c.traced)) << std::oct << c.mode << trace.Text();
            // The trace names the refused file as well as the reason.
            EXPECT_TRUE(trace.Contains(folder + "/studio.pem")) << trace.Text();
        }
    }
    CSslConnection::SetClientCertificateFolder((*dir_ + "/certs").c_str());
    // Of the four connections only the 0600 one reached the server.
    EXPECT_EQ(tls.server->Requests().size(), 1u);
}
