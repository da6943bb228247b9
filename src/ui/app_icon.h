#pragma once
// The program's icon, carried inside the program.
#include <QIcon>

namespace halvex {

QIcon AppIcon();

}  // namespace halvex
