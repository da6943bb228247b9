/*
 * Creates a zip file holding one entry and returns true only when every step worked.
 */
#include "zip_writer.h"

#include <zip.h>

namespace chartgen {

bool WriteZip(const std::string& path, const char* entryName, const std::vector<uint8_t>& data) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    // A fixed time stamp keeps the archive the same from build to build.
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2024;
    // Months count from 0 here, so this is January.
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    bool ok = zipOpenNewFileInZip64(zip, entryName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_COMPRESSION, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) == ZIP_OK;
    // The call stands left of ok so that both closes run after a failed step too.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok;
}

}  // namespace chartgen
