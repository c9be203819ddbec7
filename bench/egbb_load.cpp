// SPDX-License-Identifier: GPL-3.0-or-later
// Our bitbase library egbbso.so: how long loading takes (the retrograde
// analysis of every three-men ending, in a freshly opened copy each time) and
// what one probe costs. The library is looked up beside this program, where
// the build puts it (egbb/egbbso.so).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace {

using LoadFunction = void (*)(const char*, int, int);
using ProbeFunction = int (*)(int, int, int, int, int, int, int, int, int);

std::string libraryPath() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string("./x");
    return dir.substr(0, dir.rfind('/')) + "/egbb/egbbso.so";
}

void BM_EgbbLoad(benchmark::State& state) {
    const std::string path = libraryPath();
    for (auto _ : state) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            state.SkipWithError("egbbso.so not found beside the benchmark");
            return;
        }
        reinterpret_cast<LoadFunction>(dlsym(handle, "load_egbb_5men"))("./", 32 << 20, 1);
        dlclose(handle);
    }
}
BENCHMARK(BM_EgbbLoad)->Unit(benchmark::kMillisecond);

void BM_EgbbProbe(benchmark::State& state) {
    void* handle = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        state.SkipWithError("egbbso.so not found beside the benchmark");
        return;
    }
    reinterpret_cast<LoadFunction>(dlsym(handle, "load_egbb_5men"))("./", 32 << 20, 1);
    const auto probe = reinterpret_cast<ProbeFunction>(dlsym(handle, "probe_egbb_5men"));
    int square = 0;
    for (auto _ : state) {
        // King on e1 and the black king on e8, a white rook walking the board.
        benchmark::DoNotOptimize(probe(square & 1, 4, 60, 3, square, 0, 0, 0, 0));
        square = (square + 1) & 63;
    }
    dlclose(handle);
}
BENCHMARK(BM_EgbbProbe);

}  // namespace
