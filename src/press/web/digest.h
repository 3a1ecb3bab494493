#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// The SHA-256 digest of `bytes`: the web edition names its own script and
// style by their digests in its Content-Security-Policy.
std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

}  // namespace qel
