// What the program fixes of the vendor's service: the request objects, the addresses, the password digest and
// reading the XML replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/shell/Deployment.h"
#include "app/shell/PasswordDigest.h"
#include "app/shell/UserRecord.h"
#include "app/shell/VendorService.h"
#include "foundation/SslConnection.h"
#include "foundation/XMLFile.h"

namespace {

using namespace SkyvaneLib;

TEST(VendorServiceTest, ValuesArePercentEncodedSoEachStaysOneValue) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"marie", "marie"},
      {"a&b=c", "a%26b%3Dc"},
      {"jean dupont", "jean%20dupont"},
      {"d\xE9j\xE0", "d%E9j%E0"},  // CP1252 bytes as they are
      {"a.b-c_d~e", "a.b-c_d~e"},
      {"100%?#/", "100%25%3F%23%2F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

TEST(VendorServiceTest, RequestObjectsKeepTheirKeysInOrder) {
  EXPECT_EQ(AccountQueryObject("0123456789abcdef0123456789abcdef", "a&b", "900150983cd24fb0d6963f7d28e17f72",
                               "1.2.3.4"),
            "/pro/external_cmd.php?code=0123456789abcdef0123456789abcdef&login=a%26b"
            "&pass=900150983cd24fb0d6963f7d28e17f72&version=1.2.3.4");
  EXPECT_EQ(UpdateQueryObject("fedcba9876543210fedcba9876543210"),
            "/pro/external_cmd.php?code=fedcba9876543210fedcba9876543210");
}

TEST(VendorServiceTest, PagesUseTheHostAndAPortOnlyWhenItIsNotTheUsualOne) {
  UserRecord().m_sServer = "vendor.example";
  DeploymentSettings settings;
  ApplyDeployment(settings);
  EXPECT_EQ(VendorPageUrl("/pro/faq.php"), "http://vendor.example/pro/faq.php");
  settings.httpPort = 8080;
  ApplyDeployment(settings);
  EXPECT_EQ(VendorPageUrl("/pro/"), "http://vendor.example:8080/pro/");
  ApplyDeployment(DeploymentSettings{});
  UserRecord().m_sServer.Empty();
}

TEST(VendorServiceTest, RepliesAreReadByElementAndText) {
  CXMLFile doc;
  const char* xml = "<?xml version=\"1.0\"?><user><etat>1</etat><nom>Durand</nom><x>etat</x></user>";
  ASSERT_TRUE(doc.LoadFromStream(reinterpret_cast<const unsigned char*>(xml), std::strlen(xml)));
  CXMLElement* user = ChildElement(doc.GetRoot(), "user");
  ASSERT_NE(user, nullptr);
  EXPECT_STREQ(ElementText(ChildElement(user, "etat")), "1");
  EXPECT_STREQ(ElementText(ChildElement(user, "nom")), "Durand");
  EXPECT_EQ(ChildElement(ChildElement(user, "x"), "etat"), nullptr);  // a text is never an element
  EXPECT_EQ(ElementText(ChildElement(user, "absent")), nullptr);
  EXPECT_EQ(ChildElement(nullptr, "user"), nullptr);
}

TEST(PasswordDigestTest, TheDigestReplacesThePasswordWhichIsWiped) {
  char buffer[64] = "abc";
  ASSERT_TRUE(PasswordDigest(buffer));
  EXPECT_STREQ(buffer, "900150983cd24fb0d6963f7d28e17f72");
  // A password longer than its digest leaves nothing of itself behind the digest.
  char longer[64];
  std::memset(longer, 0, sizeof longer);
  std::strcpy(longer, "a password much longer than thirty-two characters!");
  const size_t length = std::strlen(longer);
  ASSERT_TRUE(PasswordDigest(longer));
  EXPECT_EQ(std::strlen(longer), 32u);
  for (size_t i = 33; i < length; ++i) EXPECT_EQ(longer[i], 0) << i;
  char empty[40] = "";
  EXPECT_FALSE(PasswordDigest(empty));
  EXPECT_STREQ(empty, "");
  EXPECT_FALSE(PasswordDigest(nullptr));
}

TEST(VendorServiceTest, RequestsShareTheServicesSettings) {
  // The settings a connection takes are visible only through its request: checked against the fake service in
  // the integration tests; here only that configuring needs no network and keeps the connection usable.
  CSslConnection connection;
  ConfigureVendorRequest(connection, "/pro/external_cmd.php?code=x", "127.0.0.1", 443);
  EXPECT_EQ(connection.GetRequestID(), 0);
}

}  // namespace
