// halvex-fixtool: the desktop service tool.
#include "ui/fix_tool_app.h"

int main(int argc, char** argv) { return halvex::RunFixTool(argc, argv); }
