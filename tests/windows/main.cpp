// The Windows tests' program. With "--hold-lock NAME" it is instead the other process of the
// lock tests: it takes the named lock, says "held" on standard output, and keeps the lock
// until its standard input ends; then it releases it ("release") or, with "--die", ends
// without releasing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/named_lock.h"

namespace {

int HoldLock(const std::string& name, bool die) {
    halvex::Result error = 0;
    auto lock = halvex::OpenNamedLock(name, &error);
    if (!lock || lock->Lock() != 0) return 2;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (die) std::_Exit(3);  // the system abandons the lock we hold
    lock->Unlock();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return HoldLock(argv[2], argc >= 4 && std::strcmp(argv[3], "--die") == 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
