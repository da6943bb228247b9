#include "charts/chart_archive.h"

#include "charts/zip_reader.h"
#include "platform/resources.h"

#if HALVEX_HAVE_MINIZIP
#include <unzip.h>

#include <cstring>

namespace halvex {
namespace {

// A read-only file over the archive bytes, for minizip's file functions.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    uint64_t position = 0;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    static_cast<MemoryFile*>(opaque)->position = 0;
    return opaque;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    if (file->position >= file->bytes.size()) return 0;
    uint64_t left = file->bytes.size() - file->position;
    uLong count = left < size ? uLong(left) : size;
    std::memcpy(buf, file->bytes.data() + file->position, count);
    file->position += count;
    return count;
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->position; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<MemoryFile*>(stream);
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = file->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = file->bytes.size(); break;
    default: return -1;
    }
    // Offsets are unsigned here; a position past the end would only read nothing, so refuse it.
    if (offset > file->bytes.size() || base > file->bytes.size() - offset) return -1;
    file->position = base + offset;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

// The end-of-central-directory record (22 bytes and its comment) must end the archive: an
// archive cut short there can still read, but it is not the archive that was carried.
bool EndRecordIsComplete(std::span<const uint8_t> zip) {
    constexpr size_t kRecord = 22, kMaxComment = 0xFFFF;
    if (zip.size() < kRecord) return false;
    size_t lowest = zip.size() - kRecord > kMaxComment ? zip.size() - kRecord - kMaxComment : 0;
    for (size_t at = zip.size() - kRecord + 1; at-- > lowest;) {
        if (zip[at] == 0x50 && zip[at + 1] == 0x4B && zip[at + 2] == 0x05 && zip[at + 3] == 0x06) {
            size_t comment = size_t(zip[at + 20]) | size_t(zip[at + 21]) << 8;
            return at + kRecord + comment == zip.size();
        }
    }
    return false;
}

// Closes the archive on every path out.
struct ArchiveCloser {
    unzFile handle;
    ~ArchiveCloser() { unzClose(handle); }
};

// Reads the current entry, which must hold exactly size bytes, and checks its CRC.
bool ReadEntry(unzFile archive, size_t size, std::vector<uint8_t>& out) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    out.resize(size);
    size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        size_t chunk = size - done < (1u << 30) ? size - done : (1u << 30);
        int got = unzReadCurrentFile(archive, out.data() + done, unsigned(chunk));
        if (got <= 0) ok = false;
        else done += size_t(got);
    }
    uint8_t extra = 0;
    if (ok && unzReadCurrentFile(archive, &extra, 1) != 0) ok = false;  // longer than declared
    // The CRC is checked when the whole entry has been read.
    if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;
    return ok;
}

}  // namespace

Result ExtractChart(std::span<const uint8_t> zip, const char* entryName, size_t expectedSize,
                    std::vector<uint8_t>& out) {
    out.clear();
    if (entryName == nullptr || expectedSize == 0 || !EndRecordIsComplete(zip)) return kErrFileNotFound;

    MemoryFile file{zip};
    zlib_filefunc64_def functions{MemOpen, MemRead, MemWrite, MemTell, MemSeek, MemClose, MemError, &file};
    unzFile archive = unzOpen2_64("chart.zip", &functions);
    if (archive == nullptr) return kErrFileNotFound;
    ArchiveCloser closer{archive};

    constexpr int kIgnoreCase = 2;
    if (unzLocateFile(archive, entryName, kIgnoreCase) != UNZ_OK) return kErrFileNotFound;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return kErrFileNotFound;
    constexpr uLong kEncrypted = 1;
    if ((info.flag & kEncrypted) != 0 || info.uncompressed_size != expectedSize) return kErrFileNotFound;

    if (!ReadEntry(archive, expectedSize, out)) {
        out.clear();
        return kErrFileNotFound;
    }
    return kOk;
}

}  // namespace halvex

#else

namespace halvex {

Result ExtractChart(std::span<const uint8_t> zip, const char* entryName, size_t expectedSize,
                    std::vector<uint8_t>& out) {
    return ReadZipEntry(zip, entryName, expectedSize, out);
}

}  // namespace halvex

#endif

namespace halvex {

Result LoadChartImage(int resourceId, const char* entryName, size_t expectedSize, std::vector<uint8_t>& out) {
    return ExtractChart(FindResource("ZIP_FILE", resourceId), entryName, expectedSize, out);
}

}  // namespace halvex
