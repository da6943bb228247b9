/*
 * Holds one process-wide pointer, swapped atomically, in which null stands for the system's
 * enumerator; an installed object is not deleted here.
 */
#include "platform/enumerator.h"

#include <atomic>

namespace halvex {

namespace {
std::atomic<DeviceEnumerator*> g_enumerator{nullptr};
}

DeviceEnumerator& CurrentEnumerator() {
    DeviceEnumerator* e = g_enumerator.load();
    return e ? *e : SystemEnumerator();
}

DeviceEnumerator* SetCurrentEnumerator(DeviceEnumerator* enumerator) {
    DeviceEnumerator* previous = g_enumerator.exchange(enumerator);
    return previous ? previous : &SystemEnumerator();
}

}  // namespace halvex
