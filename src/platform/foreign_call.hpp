// Calls into the outside libraries: the reader library and the photo
// decoder.
//
// On 32-bit x86 a function either removes its arguments from the stack
// itself (standard call) or leaves that to the caller (C convention), and
// nothing the outside libraries ship says which one they were built with.
// A call declared the wrong way round would leave our stack pointer off by
// the size of the arguments. So every such call goes through one small
// routine that keeps the stack pointer in a register the callee must
// preserve under both conventions and restores it afterwards. Everywhere
// else there is one convention and the call is direct.
#ifndef VELK_PLATFORM_FOREIGN_CALL_HPP
#define VELK_PLATFORM_FOREIGN_CALL_HPP

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The convention the outside functions are declared with: standard call on
// 32-bit Windows, as the reader library's stand-ins are built.
#if defined(_WIN32) && defined(__i386__)
#define VELK_OUTSIDE_CALL __stdcall
#define VELK_OUTSIDE_CALLS_RESTORE_STACK 1
#else
#define VELK_OUTSIDE_CALL
#define VELK_OUTSIDE_CALLS_RESTORE_STACK 0
#endif

namespace velk::platform {

#if VELK_OUTSIDE_CALLS_RESTORE_STACK

// call_restoring_stack_i386.S: pushes `count` 32-bit words (words[0]
// first in memory, as both conventions expect), calls `function`, resets
// the stack pointer and returns the function's 32-bit result.
extern "C" std::uint32_t velk_call_restoring_stack(const void *function, const std::uint32_t *words,
                                                   std::size_t count) noexcept
    __asm__("velk_call_restoring_stack");

template <typename T> std::uint32_t as_stack_word(T value) noexcept
{
    static_assert(sizeof(T) == sizeof(std::uint32_t), "every argument takes one stack word");
    if constexpr (std::is_pointer_v<T>)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint32_t>(value);
}

#endif

// Calls `function` with `args`, whose types must be exactly the function's
// parameter types, and returns its 32-bit result.
template <typename Function, typename... Args>
auto call_outside(Function *function, Args... args) noexcept
{
    using Result = decltype(function(args...));
    static_assert(std::is_integral_v<Result> && sizeof(Result) == sizeof(std::uint32_t));
#if VELK_OUTSIDE_CALLS_RESTORE_STACK
    const std::uint32_t words[sizeof...(Args) + 1] = {as_stack_word(args)..., 0};
    return static_cast<Result>(velk_call_restoring_stack(reinterpret_cast<const void *>(function),
                                                         words, sizeof...(Args)));
#else
    return function(args...);
#endif
}

} // namespace velk::platform

#endif
