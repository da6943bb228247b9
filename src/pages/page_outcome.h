#pragma once
// What one page operation did, for every front end and for whatever records it: the result
// with its text, whether the printer was reached, the message boxes shown in order, and the
// named values the operation read, wrote or judged (numbers, texts, lists, per-card rows).
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/errors.h"

namespace halvex {

// One value of an outcome: nothing, a flag, a whole number, a real number, a text, a list,
// or a record of named values (a card's row).
class OutcomeValue {
public:
    using List = std::vector<OutcomeValue>;
    using Record = std::vector<std::pair<std::string, OutcomeValue>>;
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::wstring, List, Record>;

    OutcomeValue() = default;
    OutcomeValue(bool value) : m_value(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) OutcomeValue(T value) : m_value(static_cast<int64_t>(value)) {}
    template <std::floating_point T>
    OutcomeValue(T value) : m_value(static_cast<double>(value)) {}
    OutcomeValue(std::wstring text) : m_value(std::move(text)) {}
    OutcomeValue(const wchar_t* text) : m_value(std::wstring(text)) {}
    OutcomeValue(List list) : m_value(std::move(list)) {}
    OutcomeValue(Record record) : m_value(std::move(record)) {}
    // A text that arrives as UTF-8 (a path, a printer's reply).
    static OutcomeValue Utf8(const std::string& text);
    // A list of numbers or texts.
    template <class T>
    static OutcomeValue ListOf(const std::vector<T>& items) {
        List list;
        for (const T& item : items) list.emplace_back(item);
        return list;
    }

    const Storage& Get() const { return m_value; }
    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <class T>
    const T* As() const {
        return std::get_if<T>(&m_value);
    }

    bool operator==(const OutcomeValue&) const = default;

private:
    Storage m_value;
};

// Where a value shows in the command line's text output; JSON has every value that is not
// text-only, under its key.
enum class ValueShow {
    kLine,        // "key: value"
    kBare,        // the value alone on its line
    kJsonOnly,    // not in text output (the result lines said it already)
    kTextOnly,    // "key: value" in text output only
    kTable,       // a list of rows: a header of their keys, then one line a row, in columns
    kHeadline,    // the value alone before the result line, in text output only
    kRecordOnly,  // printed by no front end: kept for the history (a write's values before and after)
};

struct NamedValue {
    std::string key;
    OutcomeValue value;
    ValueShow show = ValueShow::kLine;
    // A text of the tool's own whose line ends are its layout (the motor values' two lines).
    // Any other text may hold a printer's bytes: text output writes its control characters
    // as the logs do (<0D>), so none of them can start a line of its own.
    bool ownLines = false;
};

// A message box as it was shown.
struct OutcomeMessage {
    std::wstring caption, text;
    bool operator==(const OutcomeMessage&) const = default;
};

// The printer an operation reached: its model and serial number as the page read them when it
// opened the printer (the serial only where something records the operation).
struct OutcomePrinter {
    int model = 0;
    std::wstring modelName;
    std::wstring serial;
    bool opened = false;  // the operation opened a printer at all
};

struct PageOutcome {
    Result result = kOk;
    // The text beside the result: the alert text of a failure, or what the page said instead
    // (empty for a plain success).
    std::wstring resultText;
    bool connected = true;  // false: "Printer is not connected!", nothing was sent
    bool refused = false;   // the page refused before sending anything (bad input, a test runs)
    std::vector<OutcomeMessage> messages;
    std::vector<NamedValue> values;
    // What went wrong beside the operation without stopping it (a log that could not be
    // written), each said once.
    std::vector<std::wstring> warnings;
    // Where the operation's boxes start in the page's record of boxes shown (set when the
    // operation begins; each operation keeps its own, so a worker's and a button's do not mix).
    size_t firstMessage = 0;
    // What the operation was, named alike by both front ends ("calibrate.offsets.apply"), and
    // what it was asked ({"l": 2, "t": -3, "s": 4}). An operation without a name is kept in no
    // history (it only reads what the page shows).
    std::string operation;
    OutcomeValue::Record arguments;
    // The printer it reached (filled when it ends), and the count of printer opens of the page
    // when it began: only an open after that is this operation's.
    OutcomePrinter printer;
    uint64_t firstOpen = 0;

    bool Succeeded() const { return connected && !refused && result == kOk; }
    // Sets a value, replacing one of the same key in its place.
    PageOutcome& Set(const std::string& key, OutcomeValue value, ValueShow show = ValueShow::kLine);
    // Sets a text of the tool's own that spans lines (NamedValue::ownLines).
    PageOutcome& SetOwnLines(const std::string& key, std::wstring text, ValueShow show = ValueShow::kLine);
    const OutcomeValue* Find(std::string_view key) const;
    NamedValue* FindNamed(std::string_view key);
    // A number or text value, or the fallback when there is none of that kind.
    int64_t Number(std::string_view key, int64_t fallback = 0) const;
    std::wstring Text(std::string_view key) const;
};

}  // namespace halvex
