// SPDX-License-Identifier: GPL-3.0-or-later
// Memory helpers for the table sizing tests.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

// Available memory in bytes as the kernel estimates it (0 when unknown).
inline uint64_t availableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string name, unit;
    uint64_t kb = 0;
    while (in >> name >> kb >> unit)
        if (name == "MemAvailable:") return kb << 10;
    return 0;
}

// Caps the address space a little above what the process maps now, so that
// large allocations fail. Only for a child process: the cap stays.
inline void limitAddressSpace(uint64_t headroom) {
    std::ifstream in("/proc/self/statm");
    uint64_t pages = 0;
    in >> pages;
    const rlimit lim{pages * 4096 + headroom, pages * 4096 + headroom};
    setrlimit(RLIMIT_AS, &lim);
}

// Address-space caps clash with the reservations the sanitizers make.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif
