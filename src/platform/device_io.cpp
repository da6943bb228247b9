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

