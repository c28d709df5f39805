#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Running one function in a child process under CPU and memory limits, for work on untrusted
// input inside a library that may never return or may grow without bound: the caller gets the
// function's result, or how the child ended instead, and can always take it down.
namespace zentrova::os {

// Whether this build runs under AddressSanitizer, which reserves terabytes of address space for
// its shadow and counts it in the resident size: a child's memory limits then measure the
// sanitizer as much as the work.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

struct ChildLimits {
    int cpuSeconds = 0;           // RLIMIT_CPU of the child
    std::size_t extraMemory = 0;  // how far the child's resident memory may grow
    int waitSeconds = 0;          // how long the parent waits on the wall clock before ending it
};

enum class ChildEnd {
    Done,         // the function returned; output holds its result
    TimeLimit,    // its CPU time or the parent's wait ran out
    MemoryLimit,  // it could not get the memory it asked for
    Crashed,      // it ended by another signal or exit code
    Stopped,      // the program was asked to stop (see SetStopNotice) while it ran
    NotStarted,   // no pipe or no process could be made
};

struct ChildResult {
    ChildEnd end = ChildEnd::NotStarted;
    std::string output;
};

// Calls work in a forked child and returns what it returned. The child shares nothing with the
// parent after the fork: it sees a copy of the parent's memory, so work may read the caller's
// objects, but nothing it changes comes back except the string it returns. work may throw
// std::bad_alloc (MemoryLimit); it must not touch Qt, threads or locks another thread may hold.
// The parent looks at the child's resident memory while it waits and at its peak when it ends,
// and gives up on a child over its budget (MemoryLimit). The wait ends early when the stop
// notice becomes readable.
ChildResult RunInChild(const std::function<std::string()>& work, const ChildLimits& limits);

// A descriptor that becomes readable, and stays readable, once the program is asked to stop
// (SIGTERM, SIGINT): a child's work is then abandoned at once, so that the program can end
// while a read is in progress. -1 (the default) for none. One per process.
void SetStopNotice(int fd);

}  // namespace zentrova::os
