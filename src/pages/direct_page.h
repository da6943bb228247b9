#pragma once
// What the checking pages share: every button opens the printer, does one thing and closes
// it again. A button that only drives the printer (a motor, a fan, a lamp, a named position)
// waits while the printer is busy, sends its one command and looks at nothing that comes back.
#include <array>
#include <cstdint>
#include <string>

#include "pages/page_base.h"
#include "protocol/commands.h"

namespace halvex {

// What one button did, for the front ends that report it.
struct ButtonOutcome {
    Result openResult = kOk;  // "not connected": nothing was sent
    Result result = kOk;      // the command's result (the wait's when the printer stayed busy)
    int32_t value = 0;        // a reading, where the button reads a number
    std::wstring text;        // what the page showed, where it shows something

    bool Connected() const { return !IsNotConnected(openResult); }
};

// A group box of a page: its control id and its English title.
struct ControlGroup {
    int id;
    const wchar_t* title;
};

// The three buttons of a motor: "<<" backwards, "||" stop, ">>" forwards; the words are the
// command line's.
struct MotorDirection {
    cmd::MotorAction action;
    const wchar_t* text;
    const char* word;
};
inline constexpr std::array<MotorDirection, 3> kMotorDirections = {{
    {cmd::MotorAction::Backward, L"<<", "back"},
    {cmd::MotorAction::Stop, L"||", "stop"},
    {cmd::MotorAction::Forward, L">>", "forward"},
}};

// The text of a reading the printer refused.
inline constexpr const wchar_t* kNotAvailableText = L"N/A";

class DirectPage : public PageBase {
public:
    using PageBase::PageBase;

    // The direct command pattern: open (on "not connected" the message with the caption
    // "Error", and nothing is sent), wait while busy, send, close.
    ButtonOutcome SendDirect(const Command& command);

protected:
    // Opens the printer; "not connected" shows "Printer is not connected!" with the caption
    // captionKey, unless captionKey is null.
    Result OpenPrinter(const wchar_t* captionKey = L"Error");
};

}  // namespace halvex
