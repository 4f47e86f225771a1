// Memory that ends right before a page the process may not touch, so that
// reading one byte too far faults in any build, sanitised or not. One
// implementation file per platform.
#ifndef VELK_TESTS_GUARDED_PAGE_HPP
#define VELK_TESTS_GUARDED_PAGE_HPP

#include <cstddef>
#include <cstdint>

namespace velk::test {

class GuardedPage {
public:
    // One writable page followed by an inaccessible one; valid() tells
    // whether the system gave both.
    GuardedPage();
    ~GuardedPage();
    GuardedPage(const GuardedPage &) = delete;
    GuardedPage &operator=(const GuardedPage &) = delete;

    bool valid() const { return base_ != nullptr; }

    // The last `size` writable bytes (at most a page): the byte after them
    // is the first of the inaccessible page.
    std::uint8_t *last_bytes(std::size_t size) const { return base_ + pageSize_ - size; }

private:
    std::uint8_t *base_ = nullptr;
    std::size_t pageSize_ = 0;
};

} // namespace velk::test

#endif
