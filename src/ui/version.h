#pragma once
// The program's version as the title and the About box show it.
#include <string>

#include "platform/errors.h"

namespace halvex {

// Fills text with "%d.%d" (partCount 2), "%d.%d.%d" (3) or "%d.%d.%d.%d" (any other count) of
// the program's file version. A program built without a version leaves text untouched and
// returns 1813 (the resource type is missing).
Result GetFileVersionText(std::wstring* text, int partCount);

}  // namespace halvex
