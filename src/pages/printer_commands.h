#pragma once
// The command line's operations that belong to no tab of the window: the printer's status,
// one command as typed with its reply shown raw, and the attached model's position test chart.
// Each opens the printer of m_strSerial (empty: the first one attached) and closes it again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/page_base.h"

namespace halvex {

// One command as typed: its mnemonic, up to four arguments ("" for an empty one) and the
// bytes of its data phase (none when empty).
struct TypedCommand {
    std::string mnemonic;
    std::vector<std::string> args;
    std::vector<uint8_t> data;
};

class PrinterCommandsPage : public PageBase {
public:
    using PageBase::PageBase;

    // The status word and busy state. Values: "status", "text" (the status's alert text, or
    // "Ready"), "busy"; text lines "Status: 0x%08X text" and "Busy: yes|no".
    PageOutcome ReadStatus();
    // Sends the command as it is. Values: "class" (the reply's first byte, -1 without a
    // reply), "text" (a text reply), "value" (its number), "hex" (every reply byte); text lines
    // "Class", "Text" for a text reply or "Data" for another, and "Value".
    PageOutcome SendTyped(const TypedCommand& command);
    // Prints the position test chart of the attached model.
    PageOutcome PrintChart();
    // Finishes what interrupted runs left on the printer: its journal, as every open does
    // (told in a box), then the firmware tasks it has open: task when given, otherwise every
    // one "Rzt" finds not done (the printer names none itself). Values: "journal" (what became
    // of it: none, finished, failed, damaged, in use), "closed_tasks", "sent" (the commands
    // that finished the work); text lines "Journal" and "Closed tasks". A journal another
    // running operation holds refuses the whole (nothing is sent: its task is in use); one
    // that could not be used or finished makes the result a failure.
    PageOutcome Recover(std::optional<uint32_t> task);
};

}  // namespace halvex
