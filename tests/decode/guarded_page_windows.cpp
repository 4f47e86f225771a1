// Windows: VirtualAlloc and VirtualProtect.

#include "guarded_page.hpp"

#include <windows.h>

namespace velk::test {

GuardedPage::GuardedPage()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t size = system.dwPageSize;
    void *memory = VirtualAlloc(nullptr, 2 * size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr)
        return;
    auto *base = static_cast<std::uint8_t *>(memory);
    DWORD previous = 0;
    if (VirtualProtect(base + size, size, PAGE_NOACCESS, &previous) == 0) {
        VirtualFree(memory, 0, MEM_RELEASE);
        return;
    }
    base_ = base;
    pageSize_ = size;
}

GuardedPage::~GuardedPage()
{
    if (base_ != nullptr)
        VirtualFree(base_, 0, MEM_RELEASE);
}

} // namespace velk::test
