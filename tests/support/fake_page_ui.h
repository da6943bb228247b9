#pragma once
// The page interface for tests: answers every message box with a scripted answer and
// records what the page showed.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pages/page_ui.h"

namespace halvex::test {

// How often frame occurs in a frame list.
inline size_t Count(const std::vector<std::string>& frames, const std::string& frame) {
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), frame));
}

class FakePageUi : public PageUi {
public:
    struct Box {
        std::wstring text, caption;
        MsgButtons buttons;
        MsgIcon icon;
    };
    struct CellWrite {
        int row, column;
        std::wstring text;
    };

    MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                         MsgIcon icon) override {
        boxes.push_back({text, caption, buttons, icon});
        if (onBox) onBox(boxes.back());
        if (answers.empty()) return buttons == MsgButtons::kYesNo ? MsgAnswer::kNo : MsgAnswer::kOk;
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void AppendResult(const std::wstring& text, LineStyle style) override { results.emplace_back(text, style); }
    void SetProgress(int value, int max) override { progress.emplace_back(value, max); }
    void EnableControls(bool enable) override { enabled.push_back(enable); }
    void SetFieldText(int controlId, const std::wstring& text) override { fields[controlId] = text; }
    void SetListCell(int row, int column, const std::wstring& text) override {
        cells[{row, column}] = text;
        cellWrites.push_back({row, column, text});
    }

    void FocusField(int controlId, bool selectAll) override { focus.emplace_back(controlId, selectAll); }

    // The text now in a list cell; empty when never written.
    std::wstring Cell(int row, int column = 1) const {
        auto it = cells.find({row, column});
        return it == cells.end() ? std::wstring() : it->second;
    }

    std::deque<MsgAnswer> answers;
    // Called as each box shows, before it is answered: the technician acting on the printer.
    std::function<void(const Box&)> onBox;
    std::vector<std::pair<int, bool>> focus;
    std::vector<Box> boxes;
    std::vector<std::pair<std::wstring, LineStyle>> results;
    std::vector<std::pair<int, int>> progress;
    std::vector<bool> enabled;
    std::map<int, std::wstring> fields;
    std::map<std::pair<int, int>, std::wstring> cells;
    std::vector<CellWrite> cellWrites;
};

}  // namespace halvex::test
