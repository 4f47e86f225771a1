// Counting the heap allocations made on this thread. The photo decoder's
// loading and release are left out: the system loader allocates for every
// dlopen, and loading the decoder for each read is the design.
#ifndef VELK_TESTS_NOHEAP_ALLOCATION_COUNTER_HPP
#define VELK_TESTS_NOHEAP_ALLOCATION_COUNTER_HPP

namespace velk::test {

// Counts from construction until destruction.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount &) = delete;
    AllocationCount &operator=(const AllocationCount &) = delete;

    // Allocations made outside dlopen and dlclose.
    long outside_loader() const;
    // Allocations made by dlopen and dlclose themselves.
    long inside_loader() const;
};

} // namespace velk::test

#endif
