// Linux: inotify on the folders where a printer's device node and its usbmisc class entry
// come and go. The usb folder under the device root may itself come and go (the last printer
// unplugged), so the root is watched too and the usb folder is watched again when it is made.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/device_watch.h"

namespace halvex {

namespace {

std::string WatchRoot(const char* variable, const char* fallback) {
    const char* env = std::getenv(variable);
    return env && *env ? env : fallback;
}

// Entries made and removed; not their attributes, which terminals in /dev change all the time.
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;

class InotifyWatch : public DeviceWatch {
public:
    InotifyWatch() {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const std::string dev = WatchRoot("HALVEX_DEV_ROOT", "/dev");
        const std::string sys = WatchRoot("HALVEX_SYSFS_ROOT", "/sys");
        m_usbFolder = dev + "/usb";
        AddFolder(dev);
        AddFolder(sys + "/class/usbmisc");
        AddFolder(m_usbFolder);
    }
    ~InotifyWatch() override {
        if (m_fd >= 0) ::close(m_fd);
    }

    bool WaitForChange(uint32_t ms) override {
        if (m_fd < 0 || m_folders == 0) {
            CurrentClock().Sleep(ms);  // nothing to watch: the caller's listing once a second finds changes
            return false;
        }
        pollfd p{m_fd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, static_cast<int>(ms))) < 0 && errno == EINTR) {
        }
        if (ready <= 0) return false;
        Drain();
        AddFolder(m_usbFolder);  // made again after the last node went: watched again
        return true;
    }

private:
    void AddFolder(const std::string& folder) {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), kWatchedEvents | IN_ONLYDIR) >= 0) ++m_folders;
    }

    void Drain() {
        alignas(inotify_event) char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
        }
    }

    int m_fd = -1;
    int m_folders = 0;  // watches added (a folder watched again counts again: only "any" matters)
    std::string m_usbFolder;
};

}  // namespace

std::unique_ptr<DeviceWatch> OpenDeviceWatch() { return std::make_unique<InotifyWatch>(); }

}  // namespace halvex
