#pragma once
// "Printer settings": the printer's calibration values saved to a file before a repair, a file
// shown, a file compared with the printer, and a file's values restored, each write read back
// and every restore undoable through the snapshot of the values it replaced. Both front ends
// call these operations; the window runs them on the page's worker.
#include <string>
#include <vector>

#include "pages/page_base.h"
#include "pages/settings_items.h"
#include "pages/settings_snapshot.h"
#include "service/pending_work.h"

namespace halvex {

// Ids of the window's menu items and of the controls of its table dialog.
namespace settings_id {
inline constexpr int kSaveItem = 0x40;
inline constexpr int kCompareItem = 0x41;
inline constexpr int kRestoreItem = 0x42;
inline constexpr int kTableDialog = 9000;
inline constexpr int kHeading = 9001;        // what the table shows
inline constexpr int kTable = 9002;          // one row per value
inline constexpr int kNote = 9003;           // a file of another printer, the undo snapshot
inline constexpr int kRestoreButton = 9004;  // the restore plan: write the marked rows
inline constexpr int kCloseButton = 9005;    // Cancel under a plan, Close under a comparison
}  // namespace settings_id

// The table columns of the window, in order.
enum SettingsColumn { kColumnGroup, kColumnItem, kColumnFile, kColumnPrinter, kColumnState, kSettingsColumns };

struct SettingsRequest {
    std::string file;
    SettingsSelection selection;  // compare and restore: what a restore writes
    bool force = false;           // save: an existing file is replaced
    bool dryRun = false;          // restore: the plan only, nothing written
    bool confirmed = false;       // restore: a file of another printer is restored without asking
};

// What the last comparison or restore found, for the window's table.
struct SettingsReport {
    SettingsIdentity file, printer;
    std::vector<SettingsRow> rows;
    bool otherPrinter = false;  // the file was saved from another printer (serial number)
};

class PrinterSettingsPage : public PageBase {
public:
    explicit PrinterSettingsPage(PageUi& ui);

    // Reads every value and writes the file (atomically; an existing file only with force).
    // Values: "file"; "missing" ([{group, item, result}]) when a read failed, which is then the
    // result.
    PageOutcome Save(const SettingsRequest& request);
    // The file as it is: "identity" and "values" ([{group, item, value}]).
    PageOutcome Show(const SettingsRequest& request);
    // The printer's values against the file's: "values" ([{group, item, state, file, printer}]),
    // "differs" (how many values a restore would write); a failure when there are any.
    PageOutcome Diff(const SettingsRequest& request);
    // Writes the file's values that differ: "plan" ([{group, item, printer, file}]), "written"
    // and "not_written" ([{group, item, value}]), "undo" (the snapshot of the values replaced).
    // A file that cannot be restored here is refused with nothing sent.
    PageOutcome Restore(const SettingsRequest& request);

    // Reads the printer's values as a save would, without writing a file (the service report's
    // settings section). The outcome says whether the printer was reached; a value it could
    // not give is missing in *snapshot.
    PageOutcome ReadCurrent(SettingsSnapshot* snapshot);

    enum class Operation { kSave, kShow, kDiff, kRestore };
    // One of the four operations above.
    PageOutcome Run(Operation operation, const SettingsRequest& request);
    // An operation on the page's worker (the window's way); WorkerOutcome() and LastReport()
    // give what it did once the worker has ended.
    void StartOperation(Operation operation, SettingsRequest request);
    const SettingsReport& LastReport() const { return m_report; }

    // How a row's state reads ("same", "differs: file X, printer Y", "missing"), translated.
    std::wstring StateText(const SettingsRow& row);
    // A value as the table shows it ("missing" for none).
    std::wstring ValueText(const SettingsValue& value);

    // Where undo snapshots go; empty: "settings" in the user's state folder.
    std::string m_strSettingsFolder;

private:
    void RunInto(PageOutcome& out, Operation operation, const SettingsRequest& request);
    void SaveInto(PageOutcome& out, const SettingsRequest& request);
    void ShowInto(PageOutcome& out, const SettingsRequest& request);
    void DiffInto(PageOutcome& out, const SettingsRequest& request);
    void RestoreInto(PageOutcome& out, const SettingsRequest& request);

    // Reads the file into *snapshot; false (the outcome refused, saying why) when it is no
    // snapshot.
    bool LoadFile(PageOutcome& out, const std::string& file, SettingsSnapshot* snapshot);
    // Refuses a file whose values a restore of the selection would write out of range.
    bool CheckRanges(PageOutcome& out, const std::string& file, const SettingsSnapshot& snapshot,
                     const SettingsSelection& selection);
    // Reads every value of the open printer; the result is the first read that failed (*failed
    // names its value).
    Result ReadPrinter(SettingsSnapshot* snapshot, std::string* failed);
    SettingsValue ReadSetting(const SettingItem& item);
    // Writes one value of the plan and reads it back.
    Result WriteSetting(const SettingsRow& row, const SettingsSnapshot& printer, std::wstring* detail);
    Result WriteOffset(const SettingItem& item, int64_t value, std::wstring* detail);
    Result WriteFlags(uint32_t word, std::wstring* detail);
    Result SendCommand(const Command& command);
    // Saves the values a restore replaces; the path, or the failure.
    Result SaveUndo(const SettingsSnapshot& printer, std::string* path);

    // What the journal of a restore holds: the printer's values before each write of the plan.
    void JournalBefore(PendingWork& work, const std::vector<const SettingsRow*>& plan, const SettingsSnapshot& printer);
    // A stopped restore writes back what it had written, newest first ("put_back"); false, with
    // the failure told, when a value could not be put back.
    bool PutBack(PageOutcome& out, const std::vector<const SettingsRow*>& written, const SettingsSnapshot& printer);

    void Refuse(PageOutcome& out, Result result, std::wstring text);
    std::wstring RowText(const SettingsRow& row);
    static std::wstring Name(const std::string& group, const std::string& item);

    SettingsReport m_report;
};

}  // namespace halvex
