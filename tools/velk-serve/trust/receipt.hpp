// Signed read receipts: the service's Ed25519 key, kept in a file only the
// service's account may read, and the compact JWS (RFC 7515, alg EdDSA of
// RFC 8037) over what a read handed out. The cryptography is libgcrypt's;
// only base64url and the JSON are written here.
#ifndef VELK_SERVE_RECEIPT_HPP
#define VELK_SERVE_RECEIPT_HPP

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tool_json.hpp"

namespace velk::serve {

// RFC 4648 base64url without padding.
std::string base64url(std::string_view bytes);

// Lowercase hex of the SHA-256 of the bytes.
std::string sha256_hex(const std::uint8_t *bytes, std::size_t size);

class ReceiptKey {
public:
    // Reads the key at `path`, or makes one there when there is no file.
    // Throws std::runtime_error saying what is wrong.
    static ReceiptKey load_or_create(const std::string &path);
    // Reads the key at `path`; never makes one.
    static ReceiptKey load(const std::string &path);
    // A new key at `path`, replacing any key there.
    static ReceiptKey create(const std::string &path);

    ReceiptKey(ReceiptKey &&) noexcept;
    ReceiptKey &operator=(ReceiptKey &&) noexcept;
    ~ReceiptKey();

    // {"kty": "OKP", "crv": "Ed25519", "x": ..., "kid": ..., "alg": "EdDSA",
    //  "use": "sig"}
    tools::Json public_jwk() const;
    // The RFC 7638 thumbprint of the public key, base64url.
    const std::string &kid() const;

    // The compact JWS of `payload` (its JSON text is what is signed).
    std::string sign(const tools::Json &payload) const;

private:
    ReceiptKey();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velk::serve

#endif
