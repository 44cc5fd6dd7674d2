#include "crypto/field_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/code_page.h"

namespace vq {
namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Bytes as text of code page 1252 (where every byte of the vectors is defined).
std::string Text1252(const std::string& hex) { return FromAnsi(FromHex(hex), 1252); }

const CipherConfig kDefault{"R8wQ2nK5", "q7mz2rw8xt5bn3kd", 1250};

TEST(PadWithNul, PadsToTheNextMultiple) {
  EXPECT_EQ(PadWithNul(std::string(16, 'a'), 16), std::string(16, 'a'));
  EXPECT_EQ(PadWithNul(std::string(17, 'a'), 16), std::string(17, 'a') + std::string(15, '\0'));
  EXPECT_EQ(PadWithNul("", 16), std::string(16, '\0'));
  EXPECT_EQ(PadWithNul("R8wQ2nK5", 32).size(), 32u);
  // Characters, not bytes, are counted.
  EXPECT_EQ(PadWithNul("ł", 4), std::string("ł") + std::string(3, '\0'));
}

TEST(EncryptBY, MatchesTheAes128CbcStandardVector) {
  // NIST SP 800-38A, F.2.1 CBC-AES128.Encrypt, first two blocks.
  CipherConfig cfg{"", FromHex("000102030405060708090a0b0c0d0e0f"), 1252};
  const std::string key = Text1252("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string plain = Text1252("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  // Base64 of 7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2.
  EXPECT_EQ(EncryptBY(plain, key, cfg), "dkmrrIEZskbO6Y6bEukZfVCGy5tQchnuldsROpF2eLI=");
  EXPECT_EQ(DecryptBY("dkmrrIEZskbO6Y6bEukZfVCGy5tQchnuldsROpF2eLI=", key, cfg), plain);
}

TEST(EncryptBY, KeyOf32CharactersUsesOnlyTheFirst16) {
  const std::string first16 = "0123456789abcdef";
  EXPECT_EQ(EncryptBY("secret", first16 + "ZYXWVUTSRQPONMLK", kDefault),
            EncryptBY("secret", first16, kDefault));
  EXPECT_NE(EncryptBY("secret", first16, kDefault), EncryptBY("secret", "0123456789abcdeX", kDefault));
}

TEST(EncryptBY, ShortKeyIsCompletedWithZeroBytes) {
  // A 14-digit stamp gives its digits and two zero bytes.
  const std::string stamp = "20191231235959";
  EXPECT_EQ(EncryptBY("x", stamp, kDefault), EncryptBY("x", stamp + std::string(2, '\0'), kDefault));
}

TEST(Encrypt, CipherLengths) {
  struct Case {
    std::size_t plainLength;
    std::size_t base64Length;
    const char* ending;
  } cases[] = {{16, 24, "=="}, {17, 44, "="}, {0, 24, "=="}, {32, 44, "="}};
  for (const auto& c : cases) {
    const std::string cipher = Encrypt(std::string(c.plainLength, 'q'), kDefault);
    EXPECT_EQ(cipher.size(), c.base64Length) << c.plainLength;
    EXPECT_EQ(cipher.substr(cipher.size() - std::string(c.ending).size()), c.ending);
    EXPECT_NE(cipher[cipher.size() - std::string(c.ending).size() - 1], '=');
  }
}

TEST(Encrypt, EmptyTextIsOneBlockOfZeroBytes) {
  EXPECT_EQ(Encrypt("", kDefault), EncryptBY(std::string(16, '\0'), kDefault.key, kDefault));
}

TEST(Decrypt, InvertsEncrypt) {
  for (const std::string& t :
       std::vector<std::string>{"", "a", "jan.kowalski@example.com", "0123456789abcdef", "Zażółć gęślą jaźń",
                                std::string(48, 'z')}) {
    EXPECT_EQ(Decrypt(Encrypt(t, kDefault), kDefault), t);
  }
}

// How the Base64 text is read, the same with either system's library: line
// breaks and spaces anywhere and missing padding are accepted; tabs are
// skipped before the text only, yet count towards the padding; a character
// outside the alphabet leaves nothing.
TEST(Decrypt, ReadsBase64Leniently) {
  const std::string plain = "jan.kowalski@example.com";
  const std::string cipher = Encrypt(plain, kDefault);
  ASSERT_EQ(cipher.size(), 44u);
  ASSERT_EQ(cipher.back(), '=');
  const std::string body = cipher.substr(0, 43);
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {cipher, plain},
      {body, plain},
      {body.substr(0, 20) + "\r\n" + body.substr(20) + " =\n", plain},
      {"\t\t\t\t" + cipher, plain},
      {"\t" + cipher, ""},
      {body.substr(0, 10) + "*" + body.substr(11), ""},
      {body.substr(0, 10) + "-" + body.substr(11), ""},
      {cipher + "\t", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decrypt(c.text, kDefault), c.want) << c.text;
}

TEST(EncryptBY, TwoByteCodePageTailUsesTheStreamBlock) {
  // In code page 932 a kana is two bytes, so 16 characters can give a partial last block.
  CipherConfig cfg{"R8wQ2nK5", "q7mz2rw8xt5bn3kd", 932};
  const std::string plain = "ああああああああああああああああa";  // 17 characters, 33 bytes + 15 NUL
  const std::string cipher = Encrypt(plain, cfg);
  EXPECT_EQ(Decrypt(cipher, cfg), plain);
}

}  // namespace
}  // namespace vq
