// Linux and other POSIX systems: mmap and mprotect.

#include "guarded_page.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace velk::test {

GuardedPage::GuardedPage()
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return;
    const auto size = static_cast<std::size_t>(page);
    void *memory =
        mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    auto *base = static_cast<std::uint8_t *>(memory);
    if (mprotect(base + size, size, PROT_NONE) != 0) {
        munmap(memory, 2 * size);
        return;
    }
    base_ = base;
    pageSize_ = size;
}

GuardedPage::~GuardedPage()
{
    if (base_ != nullptr)
        munmap(base_, 2 * pageSize_);
}

} // namespace velk::test
