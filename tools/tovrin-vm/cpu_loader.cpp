// Finds and loads tovrin-vm-cpu.so for a --cpu run.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cpu_module.h"

namespace {

// The folder of the running program, from /proc/self/exe.
std::string ProgramFolder() {
    std::vector<char> path(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
    if (n <= 0) return std::string();
    std::string exe(path.data(), static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

CpuRunner LoadCpuRunner(std::string& error) {
    std::string folder = ProgramFolder();
    if (folder.empty()) {
        error = "cannot find the folder of tovrin-vm";
        return nullptr;
    }
    // TOVRIN_VM_CPU_MODULE_FROM_BIN: the installed module folder relative to
    // the installed program's ("../lib/tovrin").
    const std::string candidates[] = {folder + "/" + kCpuModuleName,
                                      folder + "/" TOVRIN_VM_CPU_MODULE_FROM_BIN "/" + kCpuModuleName};
    error.clear();
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            error = why != nullptr ? why : path + ": cannot be loaded";
            return nullptr;
        }
        void* entry = dlsym(module, kCpuRunnerSymbol);
        if (entry == nullptr) {
            error = path + ": no " + kCpuRunnerSymbol;
            return nullptr;
        }
        return reinterpret_cast<CpuRunner>(entry);
    }
    error =
        std::string("cannot find ") + kCpuModuleName + " (looked in " + candidates[0] + " and " + candidates[1] + ")";
    return nullptr;
}
