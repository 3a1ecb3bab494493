/*
 * Gives the SHA-256 digest and the base64 form of bytes, using nettle. The digest builds in one
 * pass: init, update, then digest, which also fills the array.
 */
#include "press/web/digest.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>
#include <nettle/version.h>

namespace qel {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, 32> digest{};
  // The array's size must match nettle's digest size, or sha256_digest would write past it or
  // leave it short.
  static_assert(SHA256_DIGEST_SIZE == 32);
// nettle 3.10 dropped the length argument: the digest is always whole.
#if NETTLE_VERSION_MAJOR > 3 || (NETTLE_VERSION_MAJOR == 3 && NETTLE_VERSION_MINOR >= 10)
  sha256_digest(&context, digest.data());
#else
  sha256_digest(&context, digest.size(), digest.data());
#endif
  return digest;
}

std::string Base64(std::string_view bytes) {
  // The raw encoder writes no NUL, so the string is sized to exactly the padded length: 32 digest
  // bytes give 44 characters.
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  return out;
}

}  // namespace qel
