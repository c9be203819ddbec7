// SPDX-License-Identifier: GPL-3.0-or-later
// The files the engine ships with (its opening book) when the working
// directory holds none: first beside the executable, which is where a build
// tree keeps them, then in the data folder of the installation, found from
// the executable's own folder and, for a binary copied elsewhere, by the
// path the build was configured with.
#include <filesystem>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

// The folder of the running executable, without a trailing slash; empty
// when the system does not say.
std::string executableDir() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> shippedLibraryDirs() {
    const std::string exeDir = executableDir();
    std::vector<std::string> dirs;
    if (!exeDir.empty()) {
        dirs.push_back(exeDir + "/egbb");  // a build tree's
        dirs.push_back(exeDir + "/" QUELM_BIN_TO_LIB_DIR);
    }
    dirs.push_back(QUELM_LIB_DIR);
    return dirs;
}

std::string shippedDataFile(const std::string& name) {
    const std::string exeDir = executableDir();
    std::string candidates[3];
    int count = 0;
    if (!exeDir.empty()) {
        candidates[count++] = exeDir + "/" + name;
        candidates[count++] = exeDir + "/" QUELM_BIN_TO_DATA_DIR "/" + name;
    }
    candidates[count++] = QUELM_DATA_DIR "/" + name;
    for (int i = 0; i < count; ++i)
        // Shown to the user (the UCI BookFile default): without "dir/.." steps.
        if (access(candidates[i].c_str(), R_OK) == 0) return std::filesystem::path(candidates[i]).lexically_normal();
    return "";
}
