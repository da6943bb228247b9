#include "ui/app_icon.h"

// The icon lives in a resource of this static library, which the linker keeps only when it is
// asked for by name.
static void InitFixToolResources() { Q_INIT_RESOURCE(fixtool); }

namespace halvex {

QIcon AppIcon() {
    static const bool loaded = (InitFixToolResources(), true);
    (void)loaded;
    return QIcon(QStringLiteral(":/halvex-fixtool.png"));
}

}  // namespace halvex
