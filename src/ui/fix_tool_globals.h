#pragma once
// The program-wide state of the desktop program, used on the user-interface thread only.
#include <cstdint>

namespace halvex {

// The current language: 1 English, 2 Chinese Simplified, 3 Chinese Traditional; 0 not chosen.
// A stored 4 or more is kept as it is and reads as English.
extern uint16_t g_wLanguage;
// Set while the main window closes for a language change; the next main window clears it.
extern bool g_bRestart;

}  // namespace halvex
