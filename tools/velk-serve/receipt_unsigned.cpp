// velk-serve built for a target without libgcrypt: reads are served, but
// no receipt can be signed; a read asking for one is refused.
#include <stdexcept>

#include "receipt.hpp"

namespace velk::serve {
namespace {

std::runtime_error no_receipts()
{
    return std::runtime_error("this build of velk-serve has no libgcrypt and signs no receipts");
}

} // namespace

struct ReceiptKey::Impl {
    std::string kid;
};

ReceiptKey::ReceiptKey() : impl_(std::make_unique<Impl>()) {}
ReceiptKey::ReceiptKey(ReceiptKey &&) noexcept = default;
ReceiptKey &ReceiptKey::operator=(ReceiptKey &&) noexcept = default;
ReceiptKey::~ReceiptKey() = default;

ReceiptKey ReceiptKey::create(const std::string &) { throw no_receipts(); }
ReceiptKey ReceiptKey::load_or_create(const std::string &) { throw no_receipts(); }
tools::Json ReceiptKey::public_jwk() const { throw no_receipts(); }
const std::string &ReceiptKey::kid() const { return impl_->kid; }
std::string ReceiptKey::sign(const tools::Json &) const { throw no_receipts(); }
std::string base64url(std::string_view) { throw no_receipts(); }
std::string sha256_hex(const std::uint8_t *, std::size_t) { throw no_receipts(); }

} // namespace velk::serve
