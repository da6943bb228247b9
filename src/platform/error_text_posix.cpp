// Off Windows there is no system message table for Windows error numbers: a fixed table of
// the numbers this tool produces stands in for it, in the system's own wording.
#include <algorithm>
#include <iterator>

#include "platform/errors.h"

namespace halvex {

namespace {

struct SystemText {
    uint32_t code;
    const char* text;
};

// The system's own wording for the Windows error numbers the link and the exchange produce.
constexpr SystemText kSystemTexts[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {23, "Data error (cyclic redundancy check)."},
    {24, "The program issued a command but the command length is incorrect."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {110, "The system cannot open the device or file specified."},
    {167, "Unable to lock a region of a file."},
    {170, "The requested resource is in use."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, "Overlapped I/O event is not in a signaled state."},
    {997, "Overlapped I/O operation is in progress."},
    {1111, "The I/O bus was reset."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1167, "The device is not connected."},
    {1223, "The operation was canceled by the user."},
    {1911, "The object specified was not found."},
    {3012, "The printer was not found on the server."},
};

}  // namespace

Result SystemErrorText(uint32_t code, std::string& text) {
    auto it = std::find_if(std::begin(kSystemTexts), std::end(kSystemTexts),
                           [code](const SystemText& row) { return row.code == code; });
    if (it == std::end(kSystemTexts)) return kErrMessageNotFound;
    text = it->text;
    return kOk;
}

}  // namespace halvex
