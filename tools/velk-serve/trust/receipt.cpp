/*
 * Makes or loads an Ed25519 key and signs JSON payloads with it as compact JWS tokens, with
 * base64url and SHA-256 helpers beside it. Generating a key and reading its JWK file both fill two
 * raw 32-byte halves and then run prepare(), which derives the state that signing and publishing
 * use later. libgcrypt must be started first: create(), load() and sha256_hex() do that, and the
 * other functions calling it rely on a key having come through the first two. Without
 * VELK_SERVE_RECEIPTS the same interface is built, but its factories, signing and helpers throw.
 */
#include "receipt.hpp"

#include "messages.hpp"

#ifdef VELK_SERVE_RECEIPTS

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gcrypt.h>

#include "private_files.hpp"

namespace velk::serve {
namespace {

namespace fs = std::filesystem;
using tools::Json;

constexpr std::size_t kKeySize = 32; // Ed25519 public key and secret seed

using Bytes = std::vector<std::uint8_t>;

void start_gcrypt()
{
    // Once per process, before any other call: the version check is what
    // sets libgcrypt up. The key sits in ordinary memory; secure memory
    // would need privileges the service does not have.
    static const bool started = [] {
        // A throw here leaves the static unset, so the next call tries again instead of going on
        // with an unusable library.
        if (gcry_check_version(GCRYPT_VERSION) == nullptr)
            throw std::runtime_error(
                tools::tr("libgcrypt is older than the one velk-serve was built with"));
        // Has to come before INITIALIZATION_FINISHED, which ends the setup phase.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)started;
}

// Returns the exception so that the throw stands in the caller; `what` is translated here, so
// callers pass the untranslated text.
std::runtime_error gcrypt_failure(const char *what, gcry_error_t error)
{
    return std::runtime_error(std::string(tools::tr(what)) + ": " + gcry_strerror(error));
}

// An S-expression, released when it goes out of scope.
struct Sexp {
    // May be null, as when a token is not found; releasing null does nothing. Copying is deleted
    // because two owners would release the same handle twice.
    gcry_sexp_t handle = nullptr;
    Sexp() = default;
    explicit Sexp(gcry_sexp_t h) : handle(h) {}
    Sexp(const Sexp &) = delete;
    Sexp &operator=(const Sexp &) = delete;
    ~Sexp() { gcry_sexp_release(handle); }
};

// The value of the token `name` in `sexp`, left-padded with zeros to
// `size` bytes: libgcrypt leaves out the leading zero bytes of a number.
Bytes token_bytes(gcry_sexp_t sexp, const char *name, std::size_t size)
{
    // The found token is an expression of its own, and `data` points into it, so the bytes are
    // copied out before it is released on return.
    const Sexp token(gcry_sexp_find_token(sexp, name, 0));
    std::size_t length = 0;
    const char *data = token.handle ? gcry_sexp_nth_data(token.handle, 1, &length) : nullptr;
    // Ed25519 points may come in libgcrypt's own form, 0x40 then the point.
    if (data != nullptr && length == size + 1 && static_cast<std::uint8_t>(data[0]) == 0x40) {
        // Only a value one byte too long loses its first byte: 33 bytes starting with 0x40 become
        // 32, while a 32-byte value that happens to start with 0x40 stays whole.
        ++data;
        --length;
    }
    // Also guards the subtraction below, which would wrap around for a value longer than `size`.
    if (data == nullptr || length > size)
        throw std::runtime_error(
            tools::trf("libgcrypt gave no {0} of {1} bytes", {name, std::to_string(size)}));
    // With size 32, a 31-byte value becomes one zero byte followed by the 31.
    Bytes out(size - length, 0);
    out.insert(out.end(), data, data + length);
    return out;
}

std::string as_text(const Bytes &bytes) { return {bytes.begin(), bytes.end()}; }

// Gives nothing if a single character is outside the alphabet, including '=' padding and line
// breaks; empty text gives empty bytes. Bits left over at the end are dropped: 43 characters carry
// 258 bits, which make 32 bytes and leave 2.
std::optional<Bytes> from_base64url(std::string_view text)
{
    Bytes out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        int value = -1;
        if (ch >= 'A' && ch <= 'Z')
            value = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            value = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            value = ch - '0' + 52;
        else if (ch == '-')
            value = 62;
        else if (ch == '_')
            value = 63;
        if (value < 0)
            return std::nullopt;
        // Bits already turned into bytes drift off the top of the unsigned value; only the low
        // `count` bits still matter. For "AQ" the values 0 and 16 give 12 bits, and 16 >> 4 yields
        // the byte 1.
        bits = (bits << 6U) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(
                static_cast<std::uint8_t>((bits >> static_cast<unsigned>(count)) & 0xFFU));
        }
    }
    return out;
}

// The text is hashed byte for byte, so another member order or a space would change every key's
// kid. `x` needs no JSON escaping because base64url has no quote or backslash.
std::string thumbprint(const std::string &x)
{
    // RFC 7638: the required members in lexicographic order, no spaces.
    const std::string members = R"({"crv":"Ed25519","kty":"OKP","x":")" + x + "\"}";
    std::array<std::uint8_t, 32> digest{};
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), members.data(), members.size());
    return base64url({reinterpret_cast<const char *>(digest.data()), digest.size()});
}

} // namespace

std::string base64url(std::string_view bytes)
{
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact length without padding, rounded up: 1 byte needs 2 digits, 32 bytes need 43.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t bits = 0;
    unsigned count = 0;
    for (const char ch : bytes) {
        bits = (bits << 8U) | static_cast<std::uint8_t>(ch);
        count += 8;
        // Every third byte completes two digits: the bits waiting go 8 to 2, 10 to 4, then 12 to 6
        // to 0.
        while (count >= 6) {
            count -= 6;
            out += kDigits[(bits >> count) & 63U];
        }
    }
    // The last 2 or 4 bits are filled up with zeros on the right: the byte 1 gives "A", then 1 <<
    // 4 = 16, which is "Q".
    if (count > 0)
        out += kDigits[(bits << (6 - count)) & 63U];
    return out;
}

// Starts libgcrypt itself, since it can be called before any key exists.
std::string sha256_hex(const std::uint8_t *bytes, std::size_t size)
{
    start_gcrypt();
    std::array<std::uint8_t, 32> digest{};
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes, size);
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : digest) {
        // High half first, so the byte 0x0A becomes "0a" and a digest always has 64 digits.
        out += kHex[byte >> 4U];
        out += kHex[byte & 15U];
    }
    return out;
}

// publicKey and seed are set first; x, kid and secret are derived from them by prepare() and are
// empty until it has run.
struct ReceiptKey::Impl {
    Bytes publicKey;
    Bytes seed;
    std::string x;
    std::string kid;
    Sexp secret; // the private key as libgcrypt takes it

    // Runs once for each Impl, after both halves are set: it assigns the handle without releasing
    // an earlier one.
    void prepare()
    {
        x = base64url(as_text(publicKey));
        kid = thumbprint(x);
        gcry_sexp_t handle = nullptr;
        // Each %b takes an int length and then a pointer from the variable arguments, hence the
        // casts.
        const gcry_error_t error = gcry_sexp_build(
            &handle, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))",
            static_cast<int>(publicKey.size()), publicKey.data(), static_cast<int>(seed.size()),
            seed.data());
        if (error != 0)
            throw gcrypt_failure(tools::translatable("building the key"), error);
        // Owned before the test below, so that a key failing it is still released.
        secret.handle = handle;
        // Catches a file whose x comes from one key and d from another.
        if (gcry_pk_testkey(secret.handle) != 0)
            throw std::runtime_error(
                tools::tr("the key's public and secret halves do not belong together"));
    }

    // Writes the JWK that load() reads back. The kid is there for information: load() works it out
    // again from x.
    void save(const std::string &path) const
    {
        prepare_private_folder(path);
        const Json jwk{{"kty", "OKP"},
                       {"crv", "Ed25519"},
                       {"x", x},
                       {"d", base64url(as_text(seed))},
                       {"kid", kid}};
        write_private_file(path, jwk.dump() + "\n");
    }
};

ReceiptKey::ReceiptKey() : impl_(std::make_unique<Impl>()) {}
// The moves and the destructor are defined where Impl is complete, as unique_ptr needs to delete
// it. A moved-from key has no Impl and may only be destroyed or assigned to.
ReceiptKey::ReceiptKey(ReceiptKey &&) noexcept = default;
ReceiptKey &ReceiptKey::operator=(ReceiptKey &&) noexcept = default;
ReceiptKey::~ReceiptKey() = default;

ReceiptKey ReceiptKey::create(const std::string &path)
{
    start_gcrypt();
    gcry_sexp_t params = nullptr;
    gcry_error_t error =
        gcry_sexp_build(&params, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))");
    if (error != 0)
        throw gcrypt_failure(tools::translatable("making the key"), error);
    const Sexp request(params);
    gcry_sexp_t made = nullptr;
    error = gcry_pk_genkey(&made, request.handle);
    if (error != 0)
        throw gcrypt_failure(tools::translatable("making the key"), error);
    const Sexp pair(made);
    // The generated pair holds a public and a private part; the private one carries both q and d.
    const Sexp secret(gcry_sexp_find_token(pair.handle, "private-key", 0));
    if (secret.handle == nullptr)
        throw std::runtime_error(tools::tr("libgcrypt made no private key"));
    ReceiptKey key;
    key.impl_->publicKey = token_bytes(secret.handle, "q", kKeySize);
    key.impl_->seed = token_bytes(secret.handle, "d", kKeySize);
    key.impl_->prepare();
    // Saved only after prepare() has tested the pair, so a failure up to here leaves an existing
    // key file untouched.
    key.impl_->save(path);
    return key;
}

ReceiptKey ReceiptKey::load_or_create(const std::string &path)
{
    std::error_code error;
    // Creates only when the file is known to be absent. If looking it up failed, load() gets to
    // report the problem, and no new key takes the place of one that may be there.
    if (!fs::exists(fs::u8path(path), error) && !error)
        return create(path);
    return load(path);
}

ReceiptKey ReceiptKey::load(const std::string &path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) {
        std::error_code error;
        if (fs::exists(fs::u8path(path), error))
            throw std::runtime_error(tools::trf("cannot read the key file '{0}' (as an "
                                                "administrator, or as the service's account)",
                                                {path}));
        throw std::runtime_error(tools::trf(
            "there is no receipt key at '{0}': the service makes it there on its first start; "
            "another key file is named by key_file in the configuration or --key-file; "
            "--new-key makes a new one",
            {path}));
    }
    start_gcrypt();
    // A key others can read is no longer the service's alone; one in a
    // folder others can write may have been put there by them.
    if (const std::optional<std::string> problem =
            secret_file_problem(path, tools::translatable("key file")))
        throw std::runtime_error(tools::trf("{0}, or make a new key with --new-key", {*problem}));
    prepare_private_folder(path);
    std::ostringstream text;
    text << in.rdbuf();
    // Parsing without exceptions gives a discarded value for malformed text; it is no object, so
    // it ends in the same refusal as missing members.
    const Json jwk = Json::parse(text.str(), nullptr, false);
    const auto member = [&](const char *name) -> std::optional<Bytes> {
        if (!jwk.is_object() || !jwk.contains(name) || !jwk[name].is_string())
            return std::nullopt;
        return from_base64url(jwk[name].get<std::string>());
    };
    const std::optional<Bytes> x = member("x");
    const std::optional<Bytes> d = member("d");
    // The order matters: x and d having values proves that jwk is an object, and value() throws on
    // anything else.
    if (!x || !d || x->size() != kKeySize || d->size() != kKeySize ||
        jwk.value("kty", "") != "OKP" || jwk.value("crv", "") != "Ed25519")
        throw std::runtime_error(tools::trf(
            "the key file '{0}' holds no Ed25519 private key (a JWK with x and d)", {path}));
    ReceiptKey key;
    key.impl_->publicKey = *x;
    key.impl_->seed = *d;
    key.impl_->prepare();
    return key;
}

// Built from the public half alone; the seed must never be added here.
Json ReceiptKey::public_jwk() const
{
    return Json{{"kty", "OKP"},      {"crv", "Ed25519"}, {"x", impl_->x},
                {"kid", impl_->kid}, {"alg", "EdDSA"},   {"use", "sig"}};
}

// The reference points into the Impl, so it survives a move of the key but not the destruction of
// the key that then holds it.
const std::string &ReceiptKey::kid() const { return impl_->kid; }

std::string ReceiptKey::sign(const Json &payload) const
{
    const Json header{{"alg", "EdDSA"}, {"kid", impl_->kid}};
    // Invalid UTF-8 in the payload is replaced instead of making dump() throw, so the signed text
    // can differ from the strings passed in.
    std::string jws = base64url(header.dump()) + "." +
                      base64url(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    gcry_sexp_t data = nullptr;
    // The whole text is passed, not a digest of it: EdDSA does its own SHA-512 hashing.
    gcry_error_t error =
        gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(jws.size()), jws.data());
    if (error != 0)
        throw gcrypt_failure(tools::translatable("signing the receipt"), error);
    const Sexp message(data);
    gcry_sexp_t signature = nullptr;
    error = gcry_pk_sign(&signature, message.handle, impl_->secret.handle);
    if (error != 0)
        throw gcrypt_failure(tools::translatable("signing the receipt"), error);
    const Sexp signed_(signature);
    // RFC 8037: the signature is R then S, 32 bytes each.
    Bytes rs = token_bytes(signed_.handle, "r", kKeySize);
    // Fixed widths let a verifier split the signature at byte 32; the 64 bytes become 86 digits.
    const Bytes s = token_bytes(signed_.handle, "s", kKeySize);
    rs.insert(rs.end(), s.begin(), s.end());
    // Appended only now, because the signature covers just the header, the dot and the payload.
    jws += '.';
    jws += base64url(as_text(rs));
    return jws;
}

} // namespace velk::serve

#else
// A build for a target without libgcrypt: reads are served, but no
// receipt can be signed, and a read asking for one is refused.

#include <stdexcept>

namespace velk::serve {
namespace {

std::runtime_error no_receipts()
{
    return std::runtime_error(
        tools::tr("this build of velk-serve has no libgcrypt and signs no receipts"));
}

} // namespace

// Holds a kid only so that kid() has a string to refer to.
struct ReceiptKey::Impl {
    std::string kid;
};

ReceiptKey::ReceiptKey() : impl_(std::make_unique<Impl>()) {}
ReceiptKey::ReceiptKey(ReceiptKey &&) noexcept = default;
ReceiptKey &ReceiptKey::operator=(ReceiptKey &&) noexcept = default;
ReceiptKey::~ReceiptKey() = default;

// With the constructor private and all three factories throwing, no caller obtains a key in this
// build.
ReceiptKey ReceiptKey::create(const std::string &) { throw no_receipts(); }
ReceiptKey ReceiptKey::load_or_create(const std::string &) { throw no_receipts(); }
ReceiptKey ReceiptKey::load(const std::string &) { throw no_receipts(); }
tools::Json ReceiptKey::public_jwk() const { throw no_receipts(); }
const std::string &ReceiptKey::kid() const { return impl_->kid; }
std::string ReceiptKey::sign(const tools::Json &) const { throw no_receipts(); }
// The helpers throw too, even though they need no key, so callers in this build must be ready for
// that.
std::string base64url(std::string_view) { throw no_receipts(); }
std::string sha256_hex(const std::uint8_t *, std::size_t) { throw no_receipts(); }

} // namespace velk::serve
#endif
