/*
 * Saves a printer's settings to a snapshot file, shows such a file, compares it with the attached
 * printer and writes it back. The four operations go through Run, or through StartOperation on a
 * worker, into RunInto, which fills one PageOutcome. Save, diff and restore read the printer with
 * ReadPrinter, where a value that cannot be read becomes a missing entry and does not end the
 * read. Diff and restore keep the compared rows in m_report; restore orders the planned rows,
 * stores an undo snapshot and a journal, and only then writes.
 */
#include "pages/printer_settings.h"

#include <algorithm>

#include "localization/text_template.h"
#include "pages/printer_scope.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "service/station_offset.h"

namespace halvex {

namespace {

using namespace settings_group;

// How many undo snapshots of one printer may carry the same second in their names.
constexpr int kUndoNamesPerSecond = 100;

std::wstring W(const std::string& utf8) { return Utf8ToWide(utf8); }

// A value of a snapshot as an outcome value: null when missing.
OutcomeValue ToOutcome(const SettingsValue& value) {
    if (const int64_t* number = value.Number()) return *number;
    if (const double* real = value.Real()) return *real;
    if (const std::string* text = value.Text()) return OutcomeValue::Utf8(*text);
    return {};
}

// The state of a row as JSON gives it.
const wchar_t* StateWord(SettingState state) {
    // These words are not translated, unlike those of StateText, so JSON carries the same word in
    // every language.
    switch (state) {
    case SettingState::kSame: return L"same";
    case SettingState::kDiffers: return L"differs";
    case SettingState::kMissing: break;
    }
    return L"missing";
}

// Lines that only text output shows, under the key: "key:" and then one line each. The line
// ends are the tool's; a printer's text within a line is written as the logs write it.
void SetLines(PageOutcome& out, const std::string& key, const std::vector<std::wstring>& lines) {
    std::wstring text;
    // LogSafeText gets each line before the join; applied to the whole text it would also meet the
    // line breaks added here. Without lines the key is left out.
    for (const std::wstring& line : lines) text += L"\n  " + Utf8ToWide(LogSafeText(WideToUtf8(line)));
    if (!text.empty()) out.values.push_back({key, text, ValueShow::kTextOnly, true});
}

// A list that JSON gives as rows and text output as lines, one per row: the key once in each.
void SetTable(PageOutcome& out, const std::string& key, OutcomeValue::List rows,
              const std::vector<std::wstring>& lines) {
    // JSON gets the list even when it is empty, while SetLines then adds nothing: an empty plan is
    // an empty list in JSON and absent from the text.
    out.values.push_back({key, std::move(rows), ValueShow::kJsonOnly});
    SetLines(out, key, lines);
}

// The same for a list that text output gives on one line, by name.
void SetNames(PageOutcome& out, const std::string& key, OutcomeValue::List rows,
              const std::vector<std::wstring>& names) {
    out.values.push_back({key, std::move(rows), ValueShow::kJsonOnly});
    std::wstring text;
    for (const std::wstring& name : names) text += (text.empty() ? L"" : L", ") + name;
    if (!text.empty()) out.values.push_back({key, text, ValueShow::kTextOnly});
}

// The key names the last field: "value" for a setting's value, "result" for the code of a read
// that failed.
OutcomeValue::Record ValueRow(const std::string& group, const std::string& item, const char* key,
                              const SettingsValue& value) {
    return {{"group", OutcomeValue::Utf8(group)}, {"item", OutcomeValue::Utf8(item)}, {key, ToOutcome(value)}};
}

// The plan's order of writing: the flags word first, because the contact station's offset byte
// only means its value together with bit 7 of the word; then the values in the file's order.
std::vector<const SettingsRow*> WriteOrder(const std::vector<SettingsRow>& rows) {
    // The plan points into rows, so that vector must outlive the plan and must not change
    // meanwhile.
    std::vector<const SettingsRow*> plan;
    for (const SettingsRow& row : rows)
        if (row.Planned()) plan.push_back(&row);
    // A stable partition keeps the file's order within both halves: offset A, flags word, offset B
    // becomes flags word, offset A, offset B.
    std::stable_partition(plan.begin(), plan.end(), [](const SettingsRow* row) { return row->group == kFlags; });
    return plan;
}

}  // namespace

PrinterSettingsPage::PrinterSettingsPage(PageUi& ui) : PageBase(ui) { m_strLogStem = L"HalvexFixTool"; }

PageOutcome PrinterSettingsPage::Save(const SettingsRequest& request) { return Run(Operation::kSave, request); }
PageOutcome PrinterSettingsPage::Show(const SettingsRequest& request) { return Run(Operation::kShow, request); }
PageOutcome PrinterSettingsPage::Diff(const SettingsRequest& request) { return Run(Operation::kDiff, request); }
PageOutcome PrinterSettingsPage::Restore(const SettingsRequest& request) { return Run(Operation::kRestore, request); }

// Runs the operation on the caller's thread and returns the finished outcome; StartOperation is
// the counterpart for a worker.
PageOutcome PrinterSettingsPage::Run(Operation operation, const SettingsRequest& request) {
    PageOutcome out = BeginOutcome();
    RunInto(out, operation, request);
    return FinishOutcome(std::move(out));
}

// The request is taken by value and moved into the job, so the caller's copy may go away at once.
// The page is captured by pointer and must live until the job ends. The outcome goes to
// FinishWorkerOutcome, as there is no caller left to return it to.
void PrinterSettingsPage::StartOperation(Operation operation, SettingsRequest request) {
    StartWorker([this, operation, request = std::move(request)] {
        PageOutcome out = BeginOutcome();
        RunInto(out, operation, request);
        FinishWorkerOutcome(std::move(out));
    });
}

// The caller has begun the outcome and finishes it afterwards, so an operation may return at any
// point and leave in out what it has found so far.
void PrinterSettingsPage::RunInto(PageOutcome& out, Operation operation, const SettingsRequest& request) {
    switch (operation) {
    case Operation::kSave: return SaveInto(out, request);
    case Operation::kShow: return ShowInto(out, request);
    case Operation::kDiff: return DiffInto(out, request);
    case Operation::kRestore: return RestoreInto(out, request);
    }
}

// --- Texts ----------------------------------------------------------------------------------

std::wstring PrinterSettingsPage::Name(const std::string& group, const std::string& item) {
    return W(group) + L" " + W(item);
}

std::wstring PrinterSettingsPage::ValueText(const SettingsValue& value) {
    return value.IsMissing() ? Tr(L"missing") : W(value.Shown());
}

std::wstring PrinterSettingsPage::StateText(const SettingsRow& row) {
    switch (row.state) {
    case SettingState::kSame: return Tr(L"same");
    case SettingState::kDiffers:
        return FillTemplate(Tr(L"differs: file %s, printer %s"), {ValueText(row.file), ValueText(row.printer)});
    case SettingState::kMissing: break;
    }
    return Tr(L"missing");
}

std::wstring PrinterSettingsPage::RowText(const SettingsRow& row) {
    return Name(row.group, row.item) + L": " + StateText(row);
}

// Marks a request that was turned away, as opposed to an operation that failed on the way, which
// sets result and resultText directly. PrinterScope::Refuse is another matter: it fills connected
// and result and leaves this flag alone.
void PrinterSettingsPage::Refuse(PageOutcome& out, Result result, std::wstring text) {
    out.refused = true;
    out.result = result;
    out.resultText = std::move(text);
}

// --- The file ---------------------------------------------------------------------------------

bool PrinterSettingsPage::LoadFile(PageOutcome& out, const std::string& file, SettingsSnapshot* snapshot) {
    std::string text;
    // A Result tested as a condition is true for a failure. The read's own code is kept in the
    // outcome, while the parse faults further down all end as kErrInvalidData.
    if (const Result read = ReadWholeFile(file, &text)) {
        Refuse(out, read, FillTemplate(Tr(L"Cannot read %s: %s"), {W(file), m_FactoryFn.GetAlertText(read)}));
        return false;
    }
    SnapshotProblem problem;
    if (ParseSnapshot(text, snapshot, &problem)) return true;
    std::wstring why;
    // The message takes its second part from detail (the damage, or the version found) or from
    // where (the missing part, or the value that cannot be read).
    switch (problem.fault) {
    case SnapshotFault::kDamaged:
        why = FillTemplate(Tr(L"The settings file %s is damaged: %s"), {W(file), W(problem.detail)});
        break;
    case SnapshotFault::kFormatVersion:
        why = FillTemplate(Tr(L"The settings file %s has format version %s; this tool reads version %s."),
                           {W(file), W(problem.detail), TemplateNumber(kSettingsFormatVersion)});
        break;
    case SnapshotFault::kMissingPart:
        why = FillTemplate(Tr(L"The settings file %s has no %s."), {W(file), W(problem.where)});
        break;
    case SnapshotFault::kBadValue:
    // Shares the general text, so a file that fails to parse gets a message even when no fault was
    // recorded.
    case SnapshotFault::kNone:
        why = FillTemplate(Tr(L"In the settings file %s, %s cannot be read."), {W(file), W(problem.where)});
        break;
    }
    Refuse(out, kErrInvalidData, why);
    return false;
}

// Checks the values of the file that the selection would write, and refuses the whole restore at
// the first bad one, before the printer is opened. Missing values are passed over. The items are
// those of the file's own model number; RestoreInto compares that number with the opened printer
// later.
bool PrinterSettingsPage::CheckRanges(PageOutcome& out, const std::string& file, const SettingsSnapshot& snapshot,
                                      const SettingsSelection& selection) {
    const std::vector<SettingItem> items = SettingItems(snapshot.identity.modelNumber);
    for (const SettingsEntry& entry : snapshot.entries) {
        // The contact station's bit is written from the file's word.
        const bool written = selection.Writes(entry.group, entry.item) ||
                             (entry.group == kFlags && entry.item == setting_item::kFlagsWord &&
                              selection.Writes(kFlags, setting_item::kContactBit));
        if (!written || entry.value.IsMissing()) continue;
        const SettingItem* item = FindSettingItem(items, entry.group, entry.item);
        // An entry that the model's item list does not hold has no kind and so no range to test it
        // against; it is refused, not skipped.
        if (!item) {
            Refuse(out, kErrInvalidData,
                   FillTemplate(Tr(L"In the settings file %s, %s cannot be read."),
                                {W(file), Name(entry.group, entry.item)}));
            return false;
        }
        if (SettingInRange(item->kind, entry.value)) continue;
        // The head code is described by its form, since it has no numeric limits. For the other
        // kinds the text is replaced: limits of -10 and 10 would read "-10 to 10".
        std::wstring range = Tr(L"a print head code such as 12-34567-3000");
        if (item->kind != SettingKind::kHeadCode) {
            const SettingLimits limits = LimitsOf(item->kind);
            range = FillTemplate(Tr(L"%s to %s"), {TemplateNumber(limits.low), TemplateNumber(limits.high)});
        }
        Refuse(out, kErrInvalidData,
               FillTemplate(Tr(L"In the settings file %s, %s is %s, outside its range (%s)."),
                            {W(file), Name(entry.group, entry.item), ValueText(entry.value), range}));
        return false;
    }
    return true;
}

// --- The printer ------------------------------------------------------------------------------

Result PrinterSettingsPage::SendCommand(const Command& command) {
    // Gives kErrNoLink when there is no command object. Callers may therefore use Cmd() without a
    // test of their own after a kOk.
    CHlxCmd* cmd = m_FactoryFn.Cmd();
    return cmd ? cmd->DoCommand(command) : kErrNoLink;
}

// Sends the item's read command and turns the reply kept by Cmd() into a value. A failure is not
// returned as a Result but inside a missing value, whose MissingResult holds the code, so callers
// test IsMissing before they use Number or Text. Only the item's kind and read command matter
// here, not its names.
SettingsValue PrinterSettingsPage::ReadSetting(const SettingItem& item) {
    const Result result = SendCommand(item.read);
    if (result != kOk) return SettingsValue::Missing(result);
    CHlxCmd& cmd = *m_FactoryFn.Cmd();
    // The kind decides how the reply is read: as an integer by default, as text for the head code,
    // and for a recorded item as the command table says. A recorded command that is not in the
    // table gets None and ends as missing.
    ReplyReader reader = ReplyReader::Value;
    if (item.kind == SettingKind::kHeadCode) reader = ReplyReader::Text;
    if (item.kind == SettingKind::kRecorded) {
        const CommandInfo* info = FindCommandInfo(item.read);
        reader = info ? info->reader : ReplyReader::None;
    }
    // A reply of another kind than the command's is no value of it: it is recorded as missing,
    // never as the 0 a reader would make of it.
    switch (reader) {
    case ReplyReader::Value: {
        if (!cmd.HasIntegerValue()) break;
        // For an offset a reply of 254 (0xFE) becomes -2; for the other integer kinds it stays
        // 254.
        const int32_t value = cmd.GetResponseValue();
        // An offset is the low byte, signed; the flags are a 32-bit word.
        if (item.kind == SettingKind::kOffset) return SettingsValue(static_cast<int8_t>(value & 0xFF));
        // The unsigned cast keeps a word with bit 31 set positive: 0x80000000 is 2147483648 here,
        // not a negative number, which would never equal the uint32_t that WriteFlags compares it
        // with.
        if (item.kind == SettingKind::kFlags) return SettingsValue(static_cast<uint32_t>(value));
        return SettingsValue(value);
    }
    case ReplyReader::Float:
        if (cmd.ReplyClass() != kReplyText) break;
        return SettingsValue(cmd.GetResponseFloat());
    case ReplyReader::Text:
        if (cmd.ReplyClass() != kReplyText) break;
        return SettingsValue(std::string(cmd.ReplyText()));
    case ReplyReader::None:
    case ReplyReader::Raw: break;
    }
    // The breaks above end here: the command succeeded, but its reply is of the wrong class or has
    // a reader that yields no value.
    return SettingsValue::Missing(kErrInvalidData);
}

// Fills the snapshot with the identity and then with each item of the model's list, going on after
// a value that fails. The result is the first failure, with its name in failed; later ones show
// only as missing entries. Callers open the printer and wait until it is idle first. Model number,
// model name and USB id come from m_FactoryFn and cost no command here.
Result PrinterSettingsPage::ReadPrinter(SettingsSnapshot* snapshot, std::string* failed) {
    Result first = kOk;
    // Keeps the first failure only: if the firmware version and a later offset both fail, the
    // firmware version's name and code are reported.
    auto note = [&](const std::string& name, const SettingsValue& value) {
        if (value.IsMissing() && first == kOk) {
            first = value.MissingResult();
            *failed = name;
        }
    };
    SettingsIdentity& identity = snapshot->identity;
    identity.modelNumber = m_FactoryFn.m_nModelSN;
    identity.modelName = WideToUtf8(m_FactoryFn.m_szModelName);
    identity.productId = static_cast<uint16_t>(m_FactoryFn.m_dwUsbId & 0xFFFF);
    identity.time = UtcTimeText();
    identity.toolVersion = SettingsToolVersion();
    // The pointers to members let one loop query and store both texts.
    const struct {
        const char* name;
        std::string SettingsIdentity::*field;
        Command read;
    } texts[] = {{"identity printer_serial", &SettingsIdentity::printerSerial, cmd::PrinterSerial()},
                 {"identity firmware_version", &SettingsIdentity::firmwareVersion, cmd::FirmwareVersion()}};
    for (const auto& text : texts) {
        // An item made up for this query: kRecorded lets the command table choose the reader, and
        // the group and item names stay empty because ReadSetting does not use them.
        const SettingsValue value = ReadSetting({{}, {}, SettingKind::kRecorded, text.read});
        note(text.name, value);
        identity.*text.field = value.Shown();
    }
    // Needs the model number stored above, which selects the items to read.
    for (const SettingItem& item : SettingItems(identity.modelNumber)) {
        SettingsValue value = ReadSetting(item);
        note(item.group + " " + item.item, value);
        // Copied before the value is moved into the snapshot below; after the move it must not be
        // read.
        if (item.kind == SettingKind::kHeadCode) identity.headSerial = value.Shown();
        snapshot->Add(item.group, item.item, std::move(value));
    }
    return first;
}

// Writes one offset and reads it back with the item's own read command; kOk needs both an accepted
// write and an equal read-back. Detail is filled only when the value differs. Other failures leave
// it empty, and the callers then show the alert text of the code.
Result PrinterSettingsPage::WriteOffset(const SettingItem& item, int64_t value, std::wstring* detail) {
    const cmd::OffsetCopy copy = item.group == kFactoryPositions ? cmd::OffsetCopy::Factory : cmd::OffsetCopy::User;
    if (const Result sent = SendCommand(cmd::WritePosition(copy, item.channel, static_cast<int>(value)))) return sent;
    const SettingsValue back = ReadSetting(item);
    if (back.IsMissing()) return back.MissingResult();
    // An offset that was read is a number from -128 to 127, so a value outside that range, such as
    // 200, could not match and would end as kErrInvalidData.
    if (*back.Number() == value) return kOk;
    *detail = FillTemplate(Tr(L"it read back as %s instead of %s"), {W(back.Shown()), TemplateNumber(value)});
    return kErrInvalidData;
}

// Replaces the whole word, so a caller that wants to change one bit must merge it with the others
// first. Reports a differing read-back through detail, as WriteOffset does.
Result PrinterSettingsPage::WriteFlags(uint32_t word, std::wstring* detail) {
    if (const Result sent = SendCommand(cmd::WriteSettings(word))) return sent;
    const SettingsValue back =
        ReadSetting({kFlags, setting_item::kFlagsWord, SettingKind::kFlags, cmd::ReadSettings()});
    if (back.IsMissing()) return back.MissingResult();
    if (*back.Number() == word) return kOk;
    *detail = FillTemplate(Tr(L"it read back as %s instead of %s"), {W(back.Shown()), TemplateNumber(word)});
    return kErrInvalidData;
}

// Writes row.file to the printer in the way its kind needs. PutBack uses it too, with the
// printer's old value placed in row.file. The value must be present and of the item's type,
// because Number and Text are dereferenced without a test.
Result PrinterSettingsPage::WriteSetting(const SettingsRow& row, const SettingsSnapshot& printer,
                                         std::wstring* detail) {
    // The contact bit is written as part of the flags word, which must be present in the printer
    // snapshot; RestoreInto turns away planned rows without a printer value before it writes.
    if (row.group == kFlags && row.item == setting_item::kContactBit) {
        // Only the bit: the rest of the word stays as the printer has it.
        const uint32_t word = static_cast<uint32_t>(*printer.Find(kFlags, setting_item::kFlagsWord)->Number());
        // With the option at bit 7 (0x80) and a printer word of 0x05, a nonzero file value writes
        // 0x85; with a word of 0x85, a file value of 0 writes 0x05.
        const bool set = *row.file.Number() != 0;
        return WriteFlags(set ? word | kOptionExtendedStationOffset : word & ~kOptionExtendedStationOffset, detail);
    }
    // Looked up for the opened printer's model, which RestoreInto has already found equal to the
    // file's.
    const std::vector<SettingItem> items = SettingItems(m_FactoryFn.m_nModelSN);
    const SettingItem* item = FindSettingItem(items, row.group, row.item);
    if (!item) return kErrNotSupported;
    switch (item->kind) {
    case SettingKind::kOffset: return WriteOffset(*item, *row.file.Number(), detail);
    case SettingKind::kFlags: return WriteFlags(static_cast<uint32_t>(*row.file.Number()), detail);
    // Both are set, stored and read back (three rounds) by the print head's own procedures.
    case SettingKind::kHeadDac: return m_FactoryFn.WriteDacValue(static_cast<int>(*row.file.Number()));
    case SettingKind::kHeadCode: return m_FactoryFn.WriteTphSerialNumber(W(*row.file.Text()));
    // Recorded items are kept for information and have no write, so a row of this kind ends as
    // kErrNotSupported.
    case SettingKind::kRecorded: break;
    }
    return kErrNotSupported;
}

// Stores the values the printer had before the restore in a new file. The path is set before each
// attempt, so the caller can name the file when the write fails; it stays untouched when the
// folder cannot be made.
Result PrinterSettingsPage::SaveUndo(const SettingsSnapshot& printer, std::string* path) {
    const std::string folder = m_strSettingsFolder.empty() ? UserStateFolder() + "/settings" : m_strSettingsFolder;
    if (!MakeFolders(folder)) return kErrPathNotFound;
    // The serial comes from the printer and becomes part of a file name, so it is first reduced to
    // what SafeFileNamePart lets through; if nothing is left, "unknown" takes its place.
    std::string serial = WideToUtf8(SafeFileNamePart(W(printer.identity.printerSerial)));
    if (serial.empty()) serial = "unknown";
    const std::string stem = folder + "/" + serial + "-" + UtcTimeText(true);
    const std::string json = SnapshotJson(printer);
    // This start value lets the loop make its first attempt, and it is also the result when all
    // names are taken.
    Result result = kErrFileExists;
    // The first name ends in "-before-restore.json", the next in "-2-before-restore.json", and so
    // on up to 100. Only a name already in use leads to another attempt; success or a different
    // failure ends the loop. Existing snapshots are kept, so two restores within one second do not
    // overwrite each other's undo file.
    for (int n = 1; n <= kUndoNamesPerSecond && result == kErrFileExists; ++n) {
        *path = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + "-before-restore.json";
        result = WriteFileAtomically(*path, json, ExistingFile::kKeep);
    }
    return result;
}

// --- The operations ---------------------------------------------------------------------------

PageOutcome PrinterSettingsPage::ReadCurrent(SettingsSnapshot* snapshot) {
    PageOutcome out = BeginOutcome();
    PrinterScope printer(*this);
    // Evaluated from left to right: Refuse fills the outcome when the open failed, otherwise the
    // result of the wait is stored and must be kOk before the printer is read.
    if (!printer.Refuse(out) && (out.result = m_FactoryFn.WaitWhileBusy()) == kOk) {
        std::string failed;
        out.result = ReadPrinter(snapshot, &failed);
    }
    return FinishOutcome(std::move(out));
}

// A value that cannot be read does not stop the save: the file is written with that entry missing,
// and the first read failure becomes the result at the end.
void PrinterSettingsPage::SaveInto(PageOutcome& out, const SettingsRequest& request) {
    out.Set("file", W(request.file));
    const std::wstring exists = FillTemplate(Tr(L"The file %s exists already."), {W(request.file)});
    // Tested before the printer is opened, to spare a full read whose result could not be stored.
    if (!request.force && PathExists(request.file)) return Refuse(out, kErrFileExists, exists);
    PrinterScope printer(*this);
    if (printer.Refuse(out)) return;
    if ((out.result = m_FactoryFn.WaitWhileBusy()) != kOk) return;
    SettingsSnapshot snapshot;
    std::string failed;
    const Result read = ReadPrinter(&snapshot, &failed);
    // The connection is not needed any more and is not held while the file is written.
    printer.Close();

    OutcomeValue::List missing;
    for (const SettingsEntry& entry : snapshot.entries)
        if (entry.value.IsMissing())
            missing.push_back(ValueRow(entry.group, entry.item, "result", SettingsValue(entry.value.MissingResult())));
    if (!missing.empty()) out.Set("missing", std::move(missing));

    const Result written = WriteFileAtomically(request.file, SnapshotJson(snapshot),
                                               request.force ? ExistingFile::kReplace : ExistingFile::kKeep);
    // The file may have appeared since the first test; without force the write keeps it, and the
    // request is refused with the same text.
    if (written == kErrFileExists) return Refuse(out, written, exists);
    // A failed write outranks a failed read: it returns before the read's failure is reported,
    // since that text says that a file was written.
    if (written != kOk) {
        out.result = written;
        out.resultText = FillTemplate(Tr(L"Cannot write %s: %s"), {W(request.file), m_FactoryFn.GetAlertText(written)});
        return;
    }
    if (read != kOk) {
        out.result = read;
        out.resultText = FillTemplate(Tr(L"The printer did not give %s (%s); the file holds everything else."),
                                      {W(failed), m_FactoryFn.GetAlertText(read)});
    }
}

// Works from the file alone and opens no printer; m_FactoryFn only supplies alert texts.
void PrinterSettingsPage::ShowInto(PageOutcome& out, const SettingsRequest& request) {
    out.Set("file", W(request.file), ValueShow::kJsonOnly);
    SettingsSnapshot snapshot;
    if (!LoadFile(out, request.file, &snapshot)) return;
    const SettingsIdentity& id = snapshot.identity;
    // The product id is shown as four hex digits, so 26 becomes "0x001A".
    const std::pair<const char*, std::string> texts[] = {
        {"model_name", id.modelName},         {"product_id", Format("0x%04X", id.productId)},
        {"printer_serial", id.printerSerial}, {"firmware_version", id.firmwareVersion},
        {"head_serial", id.headSerial},       {"time", id.time},
        {"tool_version", id.toolVersion},
    };
    // The model number is added apart from the texts so that JSON keeps it as a number.
    OutcomeValue::Record identity = {{"model_number", id.modelNumber}};
    std::vector<std::wstring> lines = {L"model_number: " + std::to_wstring(id.modelNumber)};
    for (const auto& [key, text] : texts) {
        identity.emplace_back(key, OutcomeValue::Utf8(text));
        lines.push_back(W(key) + L": " + W(text));
    }
    out.values.push_back({"identity", std::move(identity), ValueShow::kJsonOnly});
    SetLines(out, "identity", lines);

    OutcomeValue::List rows;
    lines.clear();
    for (const SettingsEntry& entry : snapshot.entries) {
        OutcomeValue::Record row = ValueRow(entry.group, entry.item, "value", entry.value);
        std::wstring shown = ValueText(entry.value);
        // A missing value also shows why: JSON gets the code of the failed read as "result", the
        // text output its alert text in brackets.
        if (entry.value.IsMissing()) {
            row.emplace_back("result", entry.value.MissingResult());
            shown = FillTemplate(Tr(L"missing (%s)"), {m_FactoryFn.GetAlertText(entry.value.MissingResult())});
        }
        rows.push_back(std::move(row));
        lines.push_back(Name(entry.group, entry.item) + L": " + shown);
    }
    SetTable(out, "values", std::move(rows), lines);
}

// Loads the file before it opens the printer, so a bad file is refused without touching the
// device. Nothing of the comparison is written to the printer.
void PrinterSettingsPage::DiffInto(PageOutcome& out, const SettingsRequest& request) {
    out.Set("file", W(request.file), ValueShow::kJsonOnly);
    SettingsSnapshot file, current;
    if (!LoadFile(out, request.file, &file)) return;
    PrinterScope printer(*this);
    if (printer.Refuse(out)) return;
    if ((out.result = m_FactoryFn.WaitWhileBusy()) != kOk) return;
    std::string failed;
    // The result is not used: a value that failed is a missing entry of current and reaches the
    // comparison that way.
    ReadPrinter(&current, &failed);
    printer.Close();

    // Kept in the member, so the rows remain available after the operation. The last field tells
    // whether the two serials differ as texts.
    m_report = {file.identity, current.identity, CompareSettings(file, current, request.selection),
                file.identity.printerSerial != current.identity.printerSerial};
    OutcomeValue::List rows;
    std::vector<std::wstring> lines;
    int64_t differs = 0;
    for (const SettingsRow& row : m_report.rows) {
        rows.push_back(OutcomeValue::Record{{"group", OutcomeValue::Utf8(row.group)},
                                            {"item", OutcomeValue::Utf8(row.item)},
                                            {"state", StateWord(row.state)},
                                            {"file", ToOutcome(row.file)},
                                            {"printer", ToOutcome(row.printer)}});
        lines.push_back(RowText(row));
        // What a restore would write, or could not tell apart.
        if (row.Planned()) ++differs;
    }
    SetTable(out, "values", std::move(rows), lines);
    out.Set("differs", differs, ValueShow::kJsonOnly);
    // Differences are reported as a result too, so a caller need not go through the rows to learn
    // of them; the outcome is not marked as refused.
    if (differs > 0) {
        out.result = kErrInvalidData;
        out.resultText = Tr(L"The printer's settings differ from the file.");
    }
}

// The order of the steps matters: the file and its ranges are checked before the open, the model
// before the wait and the read, and the undo snapshot and the journal are stored before the first
// write. Once the plan is listed, each way out goes through report, so the outcome tells what was
// written and what was not.
void PrinterSettingsPage::RestoreInto(PageOutcome& out, const SettingsRequest& request) {
    out.Set("file", W(request.file), ValueShow::kJsonOnly);
    SettingsSnapshot file, current;
    if (!LoadFile(out, request.file, &file) || !CheckRanges(out, request.file, file, request.selection)) return;
    PrinterScope printer(*this);
    if (printer.Refuse(out)) return;
    if (file.identity.modelNumber != m_FactoryFn.m_nModelSN) {
        return Refuse(
            out, kErrNotSupported,
            FillTemplate(
                Tr(L"The settings file %s is from a printer of model %s (%s); this printer is model %s (%s). Nothing was sent."),
                {W(request.file), TemplateNumber(file.identity.modelNumber), W(file.identity.modelName),
                 TemplateNumber(m_FactoryFn.m_nModelSN), m_FactoryFn.m_szModelName}));
    }
    // A restore is a write the history keeps (the plan holds each value before and after), named
    // only once the file fits this printer: a refused file sends nothing, not even the serial
    // query of the record. A dry run changes nothing.
    if (!request.dryRun) {
        // The scope has already called NotePrinterOpened, but before the operation had its name;
        // that is why the call is repeated after the naming.
        NameOperation(out, "settings.restore", {{"file", W(request.file)}});
        NotePrinterOpened();
    }
    if ((out.result = m_FactoryFn.WaitWhileBusy()) != kOk) return;
    std::string failed;
    // As in DiffInto, failures are looked for in the rows: only a missing value that the plan
    // needs stops the restore.
    ReadPrinter(&current, &failed);
    m_report = {file.identity, current.identity, CompareSettings(file, current, request.selection),
                file.identity.printerSerial != current.identity.printerSerial};

    // The plan points into m_report.rows, so m_report must not be assigned again before the
    // restore ends.
    const std::vector<const SettingsRow*> plan = WriteOrder(m_report.rows);
    OutcomeValue::List planRows;
    std::vector<std::wstring> lines;
    for (const SettingsRow* row : plan) {
        planRows.push_back(OutcomeValue::Record{{"group", OutcomeValue::Utf8(row->group)},
                                                {"item", OutcomeValue::Utf8(row->item)},
                                                {"printer", ToOutcome(row->printer)},
                                                {"file", ToOutcome(row->file)}});
        lines.push_back(RowText(*row));
    }
    SetTable(out, "plan", std::move(planRows), lines);
    OutcomeValue::List written, notWritten;
    std::vector<std::wstring> writtenNames, notWrittenNames;
    std::string undo;
    // Captures by reference and so reports the state at the moment of the call. It moves the lists
    // out, so it may run only once and must be the last step of a path.
    auto report = [&] {
        SetNames(out, "written", std::move(written), writtenNames);
        SetNames(out, "not_written", std::move(notWritten), notWrittenNames);
        if (undo.empty()) out.Set("undo", OutcomeValue(), ValueShow::kJsonOnly);
        else out.Set("undo", W(undo));
    };

    // A value the printer did not give could not be put back by the undo snapshot.
    for (const SettingsRow* row : plan) {
        if (!row->printer.IsMissing()) continue;
        // A missing value may carry no code of its own; kErrInvalidData then keeps the outcome
        // from looking like a success.
        out.result = row->printer.MissingResult() ? row->printer.MissingResult() : kErrInvalidData;
        out.resultText = FillTemplate(Tr(L"The printer did not give %s (%s); nothing was written."),
                                      {Name(row->group, row->item), m_FactoryFn.GetAlertText(out.result)});
        return report();
    }
    if (plan.empty()) {
        out.resultText = Tr(L"Nothing to restore: the printer's settings match the file.");
        return report();
    }
    // Comes after the test for missing values, so a dry run also reports a value that would stop
    // the real restore.
    if (request.dryRun) {
        out.resultText = Tr(L"Dry run: nothing was written.");
        return report();
    }
    // Asked only when the serials differ and the request is not confirmed already. An answer other
    // than yes ends the restore before an undo file or a journal exists.
    if (m_report.otherPrinter && !request.confirmed) {
        const std::wstring question = FillTemplate(
            Tr(L"The settings file %s was saved from the printer %s; this printer is %s. Restore its settings to this printer?"),
            {W(request.file), W(file.identity.printerSerial), W(current.identity.printerSerial)});
        if (ShowText(question, L"Printer settings", MsgButtons::kYesNo, MsgIcon::kQuestion) != MsgAnswer::kYes) {
            Refuse(out, kErrCancelled, Tr(L"Nothing was written."));
            return report();
        }
    }
    std::string undoPath;
    if (const Result saved = SaveUndo(current, &undoPath)) {
        out.result = saved;
        out.resultText = FillTemplate(Tr(L"The undo snapshot %s cannot be written (%s); nothing was written."),
                                      {W(undoPath), m_FactoryFn.GetAlertText(saved)});
        return report();
    }
    // Set only once the snapshot is stored; until then report gives an empty "undo" in JSON, so a
    // file that could not be written is not offered as one.
    undo = undoPath;

    // Until the restore ends, the journal holds what the printer had: a run killed midway leaves
    // it, and the next run that opens the printer writes those values back.
    PendingJournal journal(m_FactoryFn, "settings restore");
    // The old values come from the read made before the first write, and the journal is written
    // before the loop starts. In the other order a run killed in between would leave changed
    // values with no record of the old ones.
    JournalBefore(journal.Work(), plan, current);
    journal.Write();
    std::vector<const SettingsRow*> writtenRows;
    // Tells a stop request from a failed write, since both leave a result other than kOk.
    bool stopped = false;
    for (const SettingsRow* row : plan) {
        // A stop request ends the restore between two writes, never inside one.
        if (out.result == kOk && StopRequested()) {
            out.result = kErrCancelled;
            stopped = true;
        }
        // The loop does not break after a stop or a failure but goes on to list the remaining
        // rows. With a plan of A, B and C and a failure at B, A is listed as written, B and C as
        // not written.
        if (out.result != kOk) {
            notWritten.push_back(ValueRow(row->group, row->item, "value", row->file));
            notWrittenNames.push_back(Name(row->group, row->item));
            continue;
        }
        std::wstring detail;
        const Result result = WriteSetting(*row, current, &detail);
        if (result == kOk) {
            // Remembered in the order of writing, which PutBack walks backwards.
            writtenRows.push_back(row);
            written.push_back(ValueRow(row->group, row->item, "value", row->file));
            writtenNames.push_back(Name(row->group, row->item));
            continue;
        }
        // The first write that fails or reads back otherwise stops the restore.
        out.result = result;
        out.resultText =
            FillTemplate(Tr(L"The restore stopped at %s: %s"),
                         {Name(row->group, row->item), detail.empty() ? m_FactoryFn.GetAlertText(result) : detail});
        notWritten.push_back(ValueRow(row->group, row->item, "value", row->file));
        notWrittenNames.push_back(Name(row->group, row->item));
    }
    // Only a stop puts the old values back. After a failed write the values already written stay,
    // and the undo snapshot holds the old ones. When putting back fails, the return skips Finish.
    if (stopped && !PutBack(out, writtenRows, current)) return report();  // the journal stays
    journal.Finish();
    report();
}

// Collects the old values of the planned rows by kind; settings outside the plan are not written
// and need no entry. A value of another type than its kind expects is left out.
void PrinterSettingsPage::JournalBefore(PendingWork& work, const std::vector<const SettingsRow*>& plan,
                                        const SettingsSnapshot& printer) {
    const std::vector<SettingItem> items = SettingItems(m_FactoryFn.m_nModelSN);
    for (const SettingsRow* row : plan) {
        const SettingItem* item = FindSettingItem(items, row->group, row->item);
        const SettingKind kind = item ? item->kind : SettingKind::kFlags;  // the contact bit is part of the word
        const int64_t* number = row->printer.Number();
        if (kind == SettingKind::kFlags) {
            // The whole word is recorded even when the row is only the contact bit: the row's own
            // value is just that bit, and writing it back as the word would lose the other flags.
            const SettingsValue* word = printer.Find(kFlags, setting_item::kFlagsWord);
            if (word && word->Number()) work.optionWord = static_cast<uint32_t>(*word->Number());
        } else if (kind == SettingKind::kOffset && number) {
            // The first field is true for the factory copy. The item is not null here, because the
            // kind kOffset can only have come from it.
            work.offsets.push_back({row->group == kFactoryPositions, item->channel, static_cast<int>(*number)});
        } else if (kind == SettingKind::kHeadDac && number) {
            work.headDac = static_cast<int>(*number);
        } else if (kind == SettingKind::kHeadCode && row->printer.Text()) {
            work.headCode = *row->printer.Text();
        }
    }
}

// Writes back the old values of the rows already written and stops at the first failure, returning
// false. The result stays kErrCancelled either way; only the text tells whether the printer has
// its values again.
bool PrinterSettingsPage::PutBack(PageOutcome& out, const std::vector<const SettingsRow*>& written,
                                  const SettingsSnapshot& printer) {
    OutcomeValue::List rows;
    std::vector<std::wstring> names;
    // Newest first: the contact bit goes back after the offsets it governs.
    for (auto row = written.rbegin(); row != written.rend(); ++row) {
        // A copy whose file value is replaced by the printer's old one, so WriteSetting writes and
        // verifies it like any other row, while m_report keeps the file's value.
        SettingsRow back = **row;
        back.file = back.printer;
        std::wstring detail;
        if (const Result result = WriteSetting(back, printer, &detail)) {
            out.resultText = FillTemplate(
                Tr(L"The restore was stopped; %s could not be put back (%s). The next run that opens the printer puts its values back."),
                {Name(back.group, back.item), detail.empty() ? m_FactoryFn.GetAlertText(result) : detail});
            // Lists what was put back before the failure: with A, B and C written and B failing,
            // only C is listed, and A is not tried.
            SetNames(out, "put_back", std::move(rows), names);
            return false;
        }
        rows.push_back(ValueRow(back.group, back.item, "value", back.printer));
        names.push_back(Name(back.group, back.item));
    }
    out.resultText = Tr(L"The restore was stopped; the values it had written were put back.");
    SetNames(out, "put_back", std::move(rows), names);
    return true;
}

}  // namespace halvex
