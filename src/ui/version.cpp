/*
 * Formats the version numbers given by the build as text with two, three or four parts, and
 * returns an error code when the build gave none.
 */
#include "ui/version.h"

#include "platform/text.h"

namespace halvex {

namespace {

constexpr Result kErrResourceTypeNotFound = 1813;

#if defined(HALVEX_VERSION_MAJOR) && defined(HALVEX_VERSION_MINOR) && defined(HALVEX_VERSION_PATCH) && \
    defined(HALVEX_VERSION_TWEAK)
// The build passes the project version's four parts; a part the project leaves out is empty.
constexpr int kVersion[4] = {HALVEX_VERSION_MAJOR + 0, HALVEX_VERSION_MINOR + 0, HALVEX_VERSION_PATCH + 0,
                             HALVEX_VERSION_TWEAK + 0};
constexpr bool kHasVersion = true;
#else
// These zeros are not shown: kHasVersion makes GetFileVersionText return before it reads them.
constexpr int kVersion[4] = {};
constexpr bool kHasVersion = false;
#endif

}  // namespace

// An empty part counts as 0, because its macro leaves just "+ 0": parts 2, 5 and two empty ones
// give "2.5.0" for partCount 3.
Result GetFileVersionText(std::wstring* text, int partCount) {
    if (!kHasVersion) return kErrResourceTypeNotFound;
    const int* v = kVersion;
    switch (partCount) {
    case 2: *text = ToWide(Format("%d.%d", v[0], v[1])); break;
    case 3: *text = ToWide(Format("%d.%d.%d", v[0], v[1], v[2])); break;
    default: *text = ToWide(Format("%d.%d.%d.%d", v[0], v[1], v[2], v[3])); break;
    }
    return kOk;
}

}  // namespace halvex
