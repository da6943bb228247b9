// The atomic file write: a new file, a replaced one, one kept, and never a temporary file left
// behind; reading a whole file back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "support/test_support.h"

namespace halvex {
namespace {

// The names in a folder, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicFileTest : public ::testing::Test {
protected:
    std::string Read(const std::string& path) {
        std::string bytes;
        EXPECT_EQ(ReadWholeFile(path, &bytes), kOk) << path;
        return bytes;
    }

    test::TempFolder folder;
    std::string path = folder / "snapshot.json";
};

TEST_F(AtomicFileTest, WritesReplacesOrKeepsAndLeavesOnlyTheFile) {
    // Bytes of every value, and more than one read's worth, come back as written.
    std::string big(20000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    ASSERT_EQ(WriteFileAtomically(path, big, ExistingFile::kKeep), kOk);
    EXPECT_EQ(Read(path), big);

    EXPECT_EQ(WriteFileAtomically(path, "second", ExistingFile::kKeep), kErrFileExists);
    EXPECT_EQ(Read(path), big);

    ASSERT_EQ(WriteFileAtomically(path, "third"), kOk);
    EXPECT_EQ(Read(path), "third");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"snapshot.json"});

    // An ordinary file, not the temporary file's private mode.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesNothing) {
    const std::string inMissingFolder = folder / "no-such-folder/snapshot.json";
    EXPECT_EQ(WriteFileAtomically(inMissingFolder, "x"), kErrFileNotFound);
    EXPECT_TRUE(Names(folder.Path()).empty());

    // A folder where the file should be: the rename fails, the temporary file goes.
    std::filesystem::create_directory(path);
    EXPECT_NE(WriteFileAtomically(path, "x"), kOk);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"snapshot.json"});
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(AtomicFileTest, ReadingAMissingFileSaysSo) {
    std::string bytes = "old";
    EXPECT_EQ(ReadWholeFile(folder / "absent.json", &bytes), kErrFileNotFound);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(PathExists(folder / "absent.json"));
    ASSERT_EQ(WriteFileAtomically(path, ""), kOk);
    EXPECT_TRUE(PathExists(path));
    EXPECT_EQ(Read(path), "");
}

TEST(FolderOfPath, IsWhereTheTemporaryFileGoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"snapshot.json", "."},  {"a/b.json", "a"},          {"/b.json", "/"},
        {"/x/y/z.json", "/x/y"}, {"C:\\x\\z.json", "C:\\x"},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOfPath(path), folder) << path;
}

}  // namespace
}  // namespace halvex
