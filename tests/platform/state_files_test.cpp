// State files: a snapshot replaces its file whole or not at all; records appended by several
// processes at once stay whole lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/state_files.h"
#include "support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

TEST(StateFiles, AFailedAppendSaysWhy) {
    test::TempFolder folder;
    const fs::path blocker = folder.Path() / "plain-file";
    std::ofstream(blocker) << "x";
    std::string error;
    // A folder that cannot be made: its parent is a file.
    EXPECT_FALSE(AppendLineDurably((blocker / "h.jsonl").string(), "{}", &error));
    EXPECT_NE(error.find("plain-file"), std::string::npos) << error;
    // A full disk.
    error.clear();
    EXPECT_FALSE(AppendLineDurably("/dev/full", "{}", &error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
}

TEST(StateFiles, LinesAppendedByTwoProcessesNeverInterleave) {
    test::TempFolder folder;
    const std::string path = (folder.Path() / "history" / "SN1.jsonl").string();
    constexpr int kLines = 200;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) {
            const std::string line(3000, static_cast<char>('a' + c));  // longer than a pipe's atomic size
            for (int i = 0; i < kLines; ++i)
                if (!AppendLineDurably(path, line, nullptr)) _exit(1);
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(path);
    std::string line;
    int counts[2] = {};
    while (std::getline(in, line)) {
        ASSERT_EQ(line.size(), 3000u);
        ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "a line holds two writers' bytes";
        ++counts[line[0] - 'a'];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

}  // namespace
}  // namespace halvex
