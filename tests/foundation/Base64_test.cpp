// Base64 of digests and mail parts, and percent-encoding of signed request pieces.
#include "foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace SkyvaneLib;

namespace {

TEST(Base64, EncodingTable) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base64Encode(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size()), c.out) << c.in;

  unsigned char digest[20];
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(i * 13);
  std::string text = base64Encode(digest, 20);
  EXPECT_EQ(text.size(), 28u);
  EXPECT_EQ(text.find('='), 27u);
}

TEST(Base64, EncodeAndDecodeRfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64Encode(plain), coded);
    EXPECT_EQ(base64Decode(coded), plain) << coded;
  }
}

TEST(Base64, DecoderStopsAtFillOrForeignCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9vYmFy\r\n", "foobar"},  // a trailing line end ends the text
      {"Zm9v\r\nYmFy", "foo"},     // and anything after it is not read
      {"Zm8=Zm9v", "fo"},          // the first fill character ends it
      {"Zm9vY", "foo"},            // a lone last character gives nothing
      {"Zm9vYm", "foob"},          // two give one byte
      {"Zm9vYmE", "fooba"},        // three give two
      {"*Zm9v", ""},
  };
  for (const auto& [coded, plain] : cases) EXPECT_EQ(base64Decode(coded), plain) << coded;
}

TEST(PercentEncode, EncodingTable) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a+b/c=d&e", "a%2Bb%2Fc%3Dd%26e"},
      {"\xe9t\xe9", "%E9t%E9"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
      {"%", "%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
}

}  // namespace
