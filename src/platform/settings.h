#pragma once
// The tool's one stored setting, the language choice: value "Language" of organisation
// "Halvex", application "HalvexFixTool", kept where the desktop program's QSettings keeps it,
// so the command-line tool and the desktop program read the same choice.
//   Windows: HKEY_CURRENT_USER\Software\Halvex\HalvexFixTool, value "Language", a DWORD.
//   Linux:   $XDG_CONFIG_HOME/Halvex/HalvexFixTool.conf (default ~/.config), [General]
//            Language=<number>.
#include <cstdint>
#include <string>

namespace halvex {

// The stored value; 0 when there is none or it cannot be read.
uint32_t ReadLanguageValue();

// Stores the value (creating the key or file); false when it could not be written.
bool WriteLanguageValue(uint32_t language);

// Linux: the file the value lives in.
std::string SettingsFilePath();

}  // namespace halvex
