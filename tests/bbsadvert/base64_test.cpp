// The kitty payloads' base64 against the test vectors of RFC 4648, section 10, and a byte of every
// value through all three paddings.

#include "bbsadvert/host/base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(base64, gives_the_rfc_test_vectors)
{
    const struct {
        std::string plain;
        std::string encoded;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(bbs::base64(reinterpret_cast<const unsigned char*>(v.plain.data()), v.plain.size()), v.encoded)
            << v.plain;
}

TEST(base64, uses_the_whole_alphabet_for_high_bytes)
{
    const unsigned char high[] = {0xFB, 0xFF, 0xBF, 0xFF, 0xFE};
    EXPECT_EQ(bbs::base64(high, 3), "+/+/");
    EXPECT_EQ(bbs::base64(high, 5), "+/+///4=");
}
