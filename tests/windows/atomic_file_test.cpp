// The atomic file write on Windows (a file moved onto the target's name, written through) and
// the per-user folder of the records under %LOCALAPPDATA%.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace halvex {
namespace {

// The names in a folder but "." and "..".
int EntriesIn(const std::string& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "/*").c_str(), &found);
    // A folder that cannot be searched counts as 0, the same as an empty one.
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    // FindFirstFileW has already filled in the first entry, so it is looked at before asking for
    // the next.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

TEST(WindowsAtomicFile, WritesReplacesOrKeepsAndLeavesOnlyTheFile) {
    // The process number keeps two runs at the same time out of each other's folder.
    const std::string folder = UserStateFolder() + "/atomic-test-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(MakeFolders(folder));
    const std::string path = folder + "/snapshot.json";
    std::string bytes;

    ASSERT_EQ(WriteFileAtomically(path, "first", ExistingFile::kKeep), kOk);
    // kKeep must report the existing file and leave its bytes alone, which the read below
    // confirms.
    EXPECT_EQ(WriteFileAtomically(path, "second", ExistingFile::kKeep), kErrFileExists);
    ASSERT_EQ(ReadWholeFile(path, &bytes), kOk);
    EXPECT_EQ(bytes, "first");
    // Without the third argument an existing file is replaced.
    ASSERT_EQ(WriteFileAtomically(path, std::string(100000, 'x')), kOk);
    ASSERT_EQ(ReadWholeFile(path, &bytes), kOk);
    EXPECT_EQ(bytes, std::string(100000, 'x'));
    // A single entry shows that the temporary file of the writing is gone, after the refused write
    // as well.
    EXPECT_EQ(EntriesIn(folder), 1);
    EXPECT_TRUE(PathExists(path));

    // The missing parent folder is not created, and the failed write leaves nothing behind.
    EXPECT_NE(WriteFileAtomically(folder + "/missing/snapshot.json", "x"), kOk);
    EXPECT_EQ(ReadWholeFile(folder + "/absent.json", &bytes), kErrFileNotFound);
    EXPECT_EQ(EntriesIn(folder), 1);

    // The file goes first, since RemoveDirectoryW removes only empty folders.
    DeleteFileW(Utf8ToWide(path).c_str());
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

TEST(WindowsAtomicFile, RecordsGoUnderLocalAppData) {
    wchar_t local[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
    EXPECT_EQ(UserStateFolder(), WideToUtf8(local) + "/Halvex");
    const DWORD attributes = GetFileAttributesW((std::wstring(local) + L"\\Halvex").c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also match a
    // missing folder.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    // The logs stay where they were.
    EXPECT_EQ(StateFolder(), "C:/Halvex");
}

}  // namespace
}  // namespace halvex
