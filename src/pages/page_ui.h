#pragma once
// The one small interface through which a page workflow speaks to the technician. The Qt
// pages bind widgets to it, the command-line tool a console, tests a scripted fake.
#include <functional>
#include <string>

namespace halvex {

enum class MsgButtons { kOk, kOkCancel, kRetryCancel, kYesNo };
enum class MsgIcon { kNone, kError, kWarning, kInformation, kQuestion };
enum class MsgAnswer { kOk, kCancel, kRetry, kYes, kNo };
// Styles of a result line: plain, pass (blue, bold), fail (red, bold).
enum class LineStyle { kPlain = 0, kPass = 1, kFail = 2 };

// The answer that backs out of a box with these buttons (a console at end of input, a window
// that is closing).
inline MsgAnswer CancellingAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::kOk: return MsgAnswer::kOk;
    case MsgButtons::kYesNo: return MsgAnswer::kNo;
    default: return MsgAnswer::kCancel;
    }
}

class PageUi {
public:
    virtual ~PageUi() = default;
    // A modal message box on top of the page; texts arrive translated. May be called from a
    // worker: the front end shows it where it can and waits for the answer.
    virtual MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    // Appends text to the page's result box in a style.
    virtual void AppendResult(const std::wstring& text, LineStyle style) = 0;
    // Progress of a long job, value of max.
    virtual void SetProgress(int value, int max) = 0;
    // Enables or disables the page's operation controls.
    virtual void EnableControls(bool enable) = 0;
    // Shows text in a field of the page (control id), or a cell (row, column) of its list.
    virtual void SetFieldText(int controlId, const std::wstring& text) = 0;
    virtual void SetListCell(int row, int column, const std::wstring& text) = 0;
    // Puts the keyboard focus on a field, selecting its whole text when asked.
    virtual void FocusField(int /*controlId*/, bool /*selectAll*/) {}
    // Runs a page's long job. The window runs it on a worker thread and calls done on the
    // page's thread afterwards; a console or a test may run both at once, in order.
    virtual void RunWorker(std::function<void()> job, std::function<void()> done) {
        job();
        done();
    }
};

}  // namespace halvex
