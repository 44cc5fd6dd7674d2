#pragma once
// The field cipher shared with the maker's service: AES-128-CBC over the
// NUL-padded text in the ANSI code page, Base64 outside, no other padding.
#include <string>
#include <string_view>

namespace vq {

struct CipherConfig {
  std::string key;      // FieldCipherKey: keys Encrypt and Decrypt
  std::string iv;       // FieldCipherIV: 16 characters
  int codePage = 1250;  // texts become bytes in this ANSI code page
};

// The text followed by NUL characters up to the next multiple of n characters
// (an empty text becomes n NULs; a non-empty exact multiple stays as it is).
std::string PadWithNul(std::string_view text, std::size_t n);

// EncryptBY ("by" the given key).
// Base64 of AES-128-CBC(PadWithNul(plain, 16)) under the first 16 bytes of
// PadWithNul(keyText, 32). Texts are UTF-8 and converted to cfg.codePage.
std::string EncryptBY(std::string_view plain, std::string_view keyText, const CipherConfig& cfg);
// EncryptBY with cfg.key.
std::string Encrypt(std::string_view plain, const CipherConfig& cfg);
// Inverse of EncryptBY for the given key: the text up to the first NUL, as UTF-8.
std::string DecryptBY(std::string_view base64, std::string_view keyText, const CipherConfig& cfg);
// DecryptBY with cfg.key.
std::string Decrypt(std::string_view base64, const CipherConfig& cfg);

}  // namespace vq
