/*
 * Picks who opens a device path: a registered factory whose prefix matches, else the system's
 * character device.
 */
#include "platform/device_io.h"

#include <map>
#include <mutex>

namespace halvex {

namespace {

std::mutex g_providersMutex;
std::map<std::string, DeviceFactory>& Providers() {
    static std::map<std::string, DeviceFactory> providers;
    return providers;
}

}  // namespace

void RegisterDeviceProvider(const std::string& prefix, DeviceFactory factory) {
    std::lock_guard<std::mutex> guard(g_providersMutex);
    if (factory) Providers()[prefix] = std::move(factory);
    else Providers().erase(prefix);
}

std::unique_ptr<DeviceIo> OpenDevice(const std::string& path, Result* error) {
    DeviceFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_providersMutex);
        // A later match overwrites an earlier one, and the map sorts "ab" before "abc", so the
        // longest matching prefix wins.
        for (auto& [prefix, f] : Providers())
            if (path.compare(0, prefix.size(), prefix) == 0) factory = f;
    }
    // Runs on a copy with the mutex released, so a factory may call back into this registry
    // without deadlock.
    if (factory) {
        Result r = kOk;
        auto device = factory(path, &r);
        if (!device && r == kOk) r = kErrOpenFailed;
        if (error) *error = r;
        return device;
    }
    return OpenCharDevice(path, error);
}

}  // namespace halvex
