#pragma once
// What the button tables of the checking pages share: a group box with its title, the three
// directions of a motor, and the text of a reading the printer refused.
#include <array>

#include "protocol/commands.h"

namespace halvex {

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

}  // namespace halvex
