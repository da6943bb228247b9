/*
 * Reads a scenario from JSON and builds from it the state a simulated printer starts with. Each
 * object of the document has a table of keys with small reader functions, and ReadJsonObject runs
 * them in table order, so a later key can override what an earlier one set. A mistake travels as
 * an exception up to ParseSimScenario, which turns it into the error text. Many settings stay
 * unset when the document leaves them out, and BuildSimState then fills them from the model's
 * record or keeps the state's own defaults.
 */
#include "sim/scenario.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/models.h"
#include "platform/small_file.h"
#include "platform/text.h"
#include "sim/json_fields.h"
#include "sim/reply.h"

namespace halvex {

namespace {

using nlohmann::json;

// The model's name without its brand: the printer's own model code.
std::string ShortModelCode(int m) {
    const wchar_t* name = GetModelDisplayName(m);
    if (!name) return "UNKNOWN";
    std::string text = WideToUtf8(name);
    size_t space = text.find(' ');
    // Only the first space counts: "A B C" gives "B C". A name without a space is kept whole.
    return space == std::string::npos ? text : text.substr(space + 1);
}

// The presets, the chips and the fault types by their names in a scenario.
struct Preset {
    // One row serves both the "preset" key and SimPreset, so a new row is known to both at once.
    const char* name;
    int model;
};
const Preset kPresets[] = {
    {"direct", model::kQ56},
    {"rewritable", model::kQ56R},
    {"retransfer300", model::kG150},
    {"retransfer600", model::kG250},
};

struct ChipName {
    const char* name;
    SimChip chip;
};
const ChipName kChips[] = {
    {"none", SimChip::None}, {"cpu", SimChip::Cpu}, {"4442", SimChip::Sle4442}, {"4428", SimChip::Sle4428}};

// "taskUnavailable" is an errorWord fault of its own: "TASK UNAVA" to "Rk", the busy-task answer.
constexpr SimFaultType kTaskUnavailable = static_cast<SimFaultType>(-1);
// A fault whose "type" is missing, while it is read.
constexpr SimFaultType kNoFaultType = static_cast<SimFaultType>(-2);

struct FaultName {
    const char* name;
    SimFaultType type;
};
// The last row's type is only a marker: the "type" reader in kFaultKeys replaces it with
// ErrorWord, so it never stays in a fault.
const FaultName kFaultTypes[] = {
    {"notReady", SimFaultType::NotReady},
    {"errorWord", SimFaultType::ErrorWord},
    {"reply", SimFaultType::Reply},
    {"stall", SimFaultType::Stall},
    {"truncate", SimFaultType::Truncate},
    {"garbage", SimFaultType::Garbage},
    {"disconnect", SimFaultType::Disconnect},
    {"cardJam", SimFaultType::CardJam},
    {"feedError", SimFaultType::FeedError},
    {"magReadWrong", SimFaultType::MagReadWrong},
    {"late", SimFaultType::Late},
    {"taskUnavailable", kTaskUnavailable},
};

template <class Row, size_t N>
std::vector<std::string_view> NamesOf(const Row (&rows)[N]) {
    // Keeps the order of the rows, on which Chosen relies. The views point at the rows' own names,
    // so the rows must outlive them.
    std::vector<std::string_view> names;
    for (const Row& row : rows) names.push_back(row.name);
    return names;
}

template <class Row, size_t N>
const Row& Chosen(const JsonField& v, const Row (&rows)[N]) {
    // Choice returns a position in the list of names, which is also the position of the row. A
    // name that is not in the table throws there, so the index is in range.
    return rows[v.Choice(NamesOf(rows))];
}

// An offset is kept as a byte: either spelling of one (-128 to 255) is taken.
std::array<int, 5> Offsets(const JsonField& v) {
    const auto items = v.Items();
    if (items.size() != 5) v.Fail("needs five values (channels 1 to 5)");
    std::array<int, 5> out{};
    // Both spellings meet in BuildSimState, which keeps the low byte: -1 and 255 are each stored
    // as 0xFF.
    for (size_t i = 0; i < 5; ++i) out[i] = static_cast<int>(items[i].Whole(-128, 255));
    return out;
}

// More cards than any hopper holds (an ADF test feeds at most 1000); each one is built.
constexpr int64_t kMostHopperCards = 10000;

using ScenarioKey = JsonKey<SimScenario>;

// Apart from "texts", these set optional values; BuildSimState copies those that are present over
// its defaults.
const ScenarioKey kIdentityKeys[] = {
    {"modelCode", [](const JsonField& v, SimScenario& s) { s.modelCode = v.Text(); }},
    {"firmware", [](const JsonField& v, SimScenario& s) { s.firmware = v.Text(); }},
    {"printerSerial", [](const JsonField& v, SimScenario& s) { s.printerSerial = v.Text(); }},
    {"headSerial", [](const JsonField& v, SimScenario& s) { s.headSerial = v.Text(); }},
    {"region", [](const JsonField& v, SimScenario& s) { s.region = v.Text(); }},
    {"psamUid", [](const JsonField& v, SimScenario& s) { s.psamUid = v.Text(); }},
    // Replies by command text: any key is a command.
    {"texts",
     [](const JsonField& v, SimScenario& s) {
         for (const auto& [command, reply] : v.Members()) s.texts.emplace_back(command, reply.Text());
     }},
};

// The keys a ribbon and a film share: kSupply is the scenario's ribbon or film, kInstalled
// whether it is in.
template <auto kSupply, auto kInstalled>
std::vector<ScenarioKey> SupplyKeys() {
    // The members are template arguments because JsonKey holds a plain function pointer, and a
    // lambda converts to one only if it captures nothing.
    return {
        {"installed", [](const JsonField& v, SimScenario& s) { s.*kInstalled = v.Flag(); }},
        {"remaining", [](const JsonField& v, SimScenario& s) { (s.*kSupply).remaining = v.Whole<int>(); }},
        {"initial", [](const JsonField& v, SimScenario& s) { (s.*kSupply).initial = v.Whole<int>(); }},
        {"level", [](const JsonField& v, SimScenario& s) { (s.*kSupply).level = v.Text(); }},
        {"region", [](const JsonField& v, SimScenario& s) { (s.*kSupply).region = v.Text(); }},
        {"extCode", [](const JsonField& v, SimScenario& s) { (s.*kSupply).extCode = v.Text(); }},
        {"uid", [](const JsonField& v, SimScenario& s) { (s.*kSupply).uid = v.Text(); }},
    };
}

void ReadRibbon(const JsonField& v, SimScenario& s) {
    static const std::vector<ScenarioKey> keys = [] {
        auto shared = SupplyKeys<&SimScenario::ribbon, &SimScenario::ribbonInstalled>();
        // Only a ribbon has a type; the same key under "film" is refused as unknown.
        shared.push_back({"type", [](const JsonField& type, SimScenario& to) { to.ribbon.type = type.Text(); }});
        return shared;
    }();
    // The target type is spelled out because it cannot be deduced from a vector where a span is
    // expected.
    ReadJsonObject<SimScenario>(v, keys, s);
}

void ReadFilm(const JsonField& v, SimScenario& s) {
    static const std::vector<ScenarioKey> keys = SupplyKeys<&SimScenario::film, &SimScenario::filmInstalled>();
    ReadJsonObject<SimScenario>(v, keys, s);
}

// These fill a SimCounters directly, not the whole scenario. Each number must fit in 32 bits with
// a sign; a larger one is refused and never wrapped.
const JsonKey<SimCounters> kCounterKeys[] = {
    {"prints", [](const JsonField& v, SimCounters& c) { c.prints = v.Whole<int32_t>(); }},
    {"unclean", [](const JsonField& v, SimCounters& c) { c.unclean = v.Whole<int32_t>(); }},
    {"magnetic", [](const JsonField& v, SimCounters& c) { c.magnetic = v.Whole<int32_t>(); }},
    {"contact", [](const JsonField& v, SimCounters& c) { c.contact = v.Whole<int32_t>(); }},
    {"contactless", [](const JsonField& v, SimCounters& c) { c.contactless = v.Whole<int32_t>(); }},
};

// Whole<T> refuses a number beyond the range of T, so "modeWord" takes 0 to 255 and "optionWord"
// takes no negative number.
const ScenarioKey kCalibrationKeys[] = {
    {"userOffsets", [](const JsonField& v, SimScenario& s) { s.userOffsets = Offsets(v); }},
    {"factoryOffsets", [](const JsonField& v, SimScenario& s) { s.factoryOffsets = Offsets(v); }},
    {"optionWord", [](const JsonField& v, SimScenario& s) { s.optionWord = v.Whole<uint32_t>(); }},
    {"modeWord", [](const JsonField& v, SimScenario& s) { s.modeWord = v.Whole<uint8_t>(); }},
    {"dac", [](const JsonField& v, SimScenario& s) { s.dac = v.Whole<int>(); }},
    {"headResistance", [](const JsonField& v, SimScenario& s) { s.headResistance = v.Whole<int>(); }},
    {"ledCalibrationFails", [](const JsonField& v, SimScenario& s) { s.ledCalibrationFails = v.Flag(); }},
};

// BuildSimState copies these as they are; "statusByte" becomes the state's forcedStatus.
const ScenarioKey kStatusKeys[] = {
    {"coverOpen", [](const JsonField& v, SimScenario& s) { s.coverOpen = v.Flag(); }},
    {"statusByte", [](const JsonField& v, SimScenario& s) { s.statusByte = v.Whole<uint8_t>(); }},
    {"extendedCode", [](const JsonField& v, SimScenario& s) { s.extendedCode = v.Whole<uint16_t>(); }},
    {"feederErrorBits", [](const JsonField& v, SimScenario& s) { s.feederErrorBits = v.Whole<uint8_t>(); }},
};

const ScenarioKey kCardKeys[] = {
    {"hopper",
     [](const JsonField& v, SimScenario& s) { s.hopperCount = static_cast<int>(v.Whole(0, kMostHopperCards)); }},
    {"coercivity",
     [](const JsonField& v, SimScenario& s) {
         // The position in the list is what is compared, so "high" has to stay first.
         s.highCoercivityCards = v.Choice({"high", "low"}) == 0;
     }},
    {"chip", [](const JsonField& v, SimScenario& s) { s.chip = Chosen(v, kChips).chip; }},
    {"input", [](const JsonField& v, SimScenario& s) { s.cardInput = v.Text(); }},
    {"inside", [](const JsonField& v, SimScenario& s) { s.cardInside = v.Flag(); }},
};

const JsonKey<SimChipWindow> kChipWindowKeys[] = {
    {"center", [](const JsonField& v, SimChipWindow& w) { w.center = v.Whole<int>(); }},
    {"width", [](const JsonField& v, SimChipWindow& w) { w.width = v.Whole<int>(); }},
};

// A day is longer than any demo or test waits for a plug.
constexpr double kMostUnplugSeconds = 86400;

// Both are seconds and may have a fraction, since Real reads any JSON number in the range.
const JsonKey<SimUnplug> kUnplugKeys[] = {
    {"after", [](const JsonField& v, SimUnplug& u) { u.afterSeconds = v.Real(0, kMostUnplugSeconds); }},
    {"for", [](const JsonField& v, SimUnplug& u) { u.forSeconds = v.Real(0, kMostUnplugSeconds); }},
};

// The fault's type comes first: "taskUnavailable" sets a mnemonic that "mnemonic" may change.
const JsonKey<SimFault> kFaultKeys[] = {
    {"type",
     [](const JsonField& v, SimFault& f) {
         f.type = Chosen(v, kFaultTypes).type;
         if (f.type != kTaskUnavailable) return;
         // These are starting values for the keys read later: "mnemonic" replaces "Rk", and "word"
         // or "text" replaces the answer. Those two write the same field, so "text" wins when both
         // are given.
         f.type = SimFaultType::ErrorWord;
         f.mnemonic = "Rk";
         f.text = kSimTaskUnava;
     }},
    {"mnemonic", [](const JsonField& v, SimFault& f) { f.mnemonic = v.Text(); }},
    {"arg", [](const JsonField& v, SimFault& f) { f.arg = v.Text(); }},
    {"count", [](const JsonField& v, SimFault& f) { f.count = static_cast<int>(v.Whole(-1, INT32_MAX)); }},
    {"skip", [](const JsonField& v, SimFault& f) { f.skip = static_cast<int>(v.Whole(0, INT32_MAX)); }},
    {"word", [](const JsonField& v, SimFault& f) { f.text = v.Text(); }},
    {"text", [](const JsonField& v, SimFault& f) { f.text = v.Text(); }},
    {"value", [](const JsonField& v, SimFault& f) { f.value = v.Whole<uint32_t>(); }},
    {"width", [](const JsonField& v, SimFault& f) { f.width = static_cast<int>(v.Whole(1, 4)); }},
    {"bytes", [](const JsonField& v, SimFault& f) { f.bytes = v.Whole<int>(); }},
    {"frames", [](const JsonField& v, SimFault& f) { f.frames = v.Whole<int>(); }},
    {"card", [](const JsonField& v, SimFault& f) { f.card = v.Whole<int>(); }},
    {"status", [](const JsonField& v, SimFault& f) { f.status = v.Whole<uint8_t>(); }},
    {"track", [](const JsonField& v, SimFault& f) { f.track = static_cast<int>(v.Whole(1, 3)); }},
    {"flagged", [](const JsonField& v, SimFault& f) { f.flagged = v.Flag(); }},
    {"delay", [](const JsonField& v, SimFault& f) { f.delay = v.Whole<uint32_t>(); }},
};

SimFault ReadFault(const JsonField& v) {
    SimFault f;
    // A marker rather than a real type, so that a fault without "type" can be told from one that
    // names its type.
    f.type = kNoFaultType;  // until "type" says
    ReadJsonObject(v, kFaultKeys, f);
    if (f.type == kNoFaultType) v.Fail("a fault needs a \"type\"");
    // A status of 0 counts as not given, even when the document spells it out: a jam then reports
    // 0x10, and a feed error 0x51.
    if (f.type == SimFaultType::CardJam && f.status == 0) f.status = 0x10;
    if (f.type == SimFaultType::FeedError && f.status == 0) f.status = 0x51;
    // The "track" key takes only 1 to 3, so 0 means it was left out. ApplyFaultsToState uses track
    // - 1 as an array index, and 0 would wrap to a huge one.
    if (f.type == SimFaultType::MagReadWrong && f.track == 0) v.Fail("magReadWrong needs a track from 1 to 3");
    return f;
}

int ModelOf(const JsonField& v) {
    const json& value = v.Value();
    // Numbers go through Whole, which has its own message for a fraction or a number out of range.
    if (value.is_number()) return static_cast<int>(v.Whole(model::kUnlisted, kModelRows - 1));
    // The text may be a model name or digits, so "3" and 3 mean the same. Text never gives -1: the
    // unlisted model can be chosen only by a JSON number.
    const int m = value.is_string() ? SimModelFromText(value.get<std::string>()) : -2;
    if (m < 0) v.Expected(Format("a model number from -1 to %d or a model name such as \"G250\"", kModelRows - 1));
    return m;
}

// The preset comes first: it sets the model, which "model" may then change.
const ScenarioKey kScenarioKeys[] = {
    {"preset", [](const JsonField& v, SimScenario& s) { s.model = Chosen(v, kPresets).model; }},
    {"model", [](const JsonField& v, SimScenario& s) { s.model = ModelOf(v); }},
    {"productId", [](const JsonField& v, SimScenario& s) { s.productId = v.Whole<uint16_t>(); }},
    {"serial",
     [](const JsonField& v, SimScenario& s) {
         s.serial = v.Text();
         // Checks only length and control characters; the narrower character set of SimSerialFault
         // is not demanded of a scenario.
         if (std::string fault = SimSerialTextFault(s.serial); !fault.empty()) v.Fail(fault);
     }},
    {"speed", [](const JsonField& v, SimScenario& s) { s.speed = v.Real(kSimSpeedLowest, kSimSpeedHighest); }},
    {"identity", [](const JsonField& v, SimScenario& s) { ReadJsonObject(v, kIdentityKeys, s); }},
    {"ribbon", ReadRibbon},
    {"film", ReadFilm},
    {"counters", [](const JsonField& v, SimScenario& s) { ReadJsonObject(v, kCounterKeys, s.counters); }},
    {"calibration", [](const JsonField& v, SimScenario& s) { ReadJsonObject(v, kCalibrationKeys, s); }},
    {"status", [](const JsonField& v, SimScenario& s) { ReadJsonObject(v, kStatusKeys, s); }},
    {"modules", [](const JsonField& v, SimScenario& s) { s.modules = v.Whole<uint8_t>(); }},
    {"rejectBox", [](const JsonField& v, SimScenario& s) { s.rejectBox = v.Flag(); }},
    {"cards", [](const JsonField& v, SimScenario& s) { ReadJsonObject(v, kCardKeys, s); }},
    {"chipWindow", [](const JsonField& v, SimScenario& s) { ReadJsonObject(v, kChipWindowKeys, s.chipWindow); }},
    {"readerConnected", [](const JsonField& v, SimScenario& s) { s.readerConnected = v.Flag(); }},
    {"nextTask", [](const JsonField& v, SimScenario& s) { s.nextTask = v.Whole<int>(); }},
    {"faults",
     [](const JsonField& v, SimScenario& s) {
         // The order of the list is kept and matters, since SimPrinter applies the first fault
         // that matches a frame.
         for (const JsonField& fault : v.Items()) s.faults.push_back(ReadFault(fault));
     }},
    {"unplug", [](const JsonField& v, SimScenario& s) { ReadJsonObject(v, kUnplugKeys, s.unplug.emplace()); }},
};

// The message of a text that is no JSON, without the parser's own tag ("[json.exception...] ").
std::string ParseErrorText(const nlohmann::json::parse_error& e) {
    std::string text = e.what();
    // The tag is cut only when the message starts with a bracket; otherwise a "] " further on
    // could take the real text with it.
    if (size_t tag = text.find("] "); !text.empty() && text[0] == '[' && tag != std::string::npos)
        text = text.substr(tag + 2);
    // The parser's message can quote pieces of the document, so it is made fit for a log first.
    return "not JSON: " + LogSafeText(text);
}

// Cards made here for the hopper and the inside get the same two settings as those
// SimPrinter::LoadCards adds later.
SimCard NewCard(const SimScenario& sc) {
    SimCard card;
    card.highCoercivity = sc.highCoercivityCards;
    card.chip = sc.chip;
    return card;
}

void ApplyFaultsToState(const SimScenario& sc, SimState& s) {
    for (const SimFault& f : sc.faults) {
        // Keyed by card number: when two faults name the same card, the later one replaces the
        // status of the earlier.
        if (f.type == SimFaultType::CardJam || f.type == SimFaultType::FeedError) s.cardFaults[f.card] = f.status;
        if (f.type == SimFaultType::MagReadWrong) {
            size_t t = static_cast<size_t>(f.track - 1);
            // Counts for one track add up, so faults with 2 and 3 give 5 wrong reads. A negative
            // count stands for no limit, and a million is used for it.
            s.magnetic.wrongReads[t] += f.count < 0 ? 1000000 : f.count;
            // Not added up like the count: the last fault for a track decides the flag for all its
            // wrong reads.
            s.magnetic.wrongReadsFlagged[t] = f.flagged;
        }
    }
}

}  // namespace

SimScenario SimScenario::ForModel(int m) {
    SimScenario s;
    // The number is not checked here; BuildSimState falls back on the generic record when it is
    // negative.
    s.model = m;
    return s;
}

bool SimPreset(const std::string& name, SimScenario* out) {
    for (const Preset& preset : kPresets) {
        if (name != preset.name) continue;
        // Changes only the model, and only when the name matches exactly; the caller's other
        // settings stay.
        out->model = preset.model;
        return true;
    }
    return false;
}

int SimModelFromText(const std::string& text) {
    // Text made only of digits is always taken as a model number and never looked up as a name.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        int m = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), m);
        // from_chars reports a number too large for int as an error, so "99999999999" gives -2
        // like any number past the last row.
        return ec == std::errc() && m < kModelRows ? m : -2;
    }
    int m = FindModelByName(text);
    // Every failed lookup becomes -2, which keeps it apart from the -1 that ModelOf accepts as a
    // number.
    return m >= 0 ? m : -2;
}

std::string SimSerialTextFault(const std::string& serial) {
    // An empty result means the serial is acceptable. The size counts bytes, so a letter that
    // takes two bytes in UTF-8 counts twice.
    if (serial.empty() || serial.size() > kSimSerialMostChars)
        return Format("a serial has 1 to %zu characters, not %zu", kSimSerialMostChars, serial.size());
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not negative and mistaken
    // for control characters.
    for (unsigned char c : serial)
        if (c < 0x20 || c == 0x7F) return "a serial has no control characters, not " + LogSafeText(std::string(1, c));
    return {};
}

std::string SimSerialFault(const std::string& serial) {
    // The general rules come first, so an empty serial or a control character gets its own message
    // and not the one about allowed characters.
    if (std::string fault = SimSerialTextFault(serial); !fault.empty()) return fault;
    for (char c : serial) {
        if (IsPortableNameChar(c)) continue;
        return "a serial has only letters, digits, '-', '_' and '.', not " + LogSafeText(std::string(1, c));
    }
    return {};
}

bool ParseSimScenario(const std::string& text, SimScenario* out, std::string* error) {
    try {
        // The document has to outlive the reading, since a JsonField keeps a reference to its
        // value.
        const json j = json::parse(text);
        if (!j.is_object())
            throw JsonFieldError("a scenario is a JSON object ({\"model\": ...}), not " + DescribeJsonValue(j));
        // Read into a local first: *out is changed only when the whole document was accepted, even
        // if the mistake is in its last key.
        SimScenario s;
        ReadJsonObject(JsonField(j, ""), kScenarioKeys, s);
        *out = std::move(s);
        return true;
    } catch (const json::parse_error& e) {
        // parse_error is a std::exception too, so this handler must stay ahead of the general one.
        if (error) *error = ParseErrorText(e);
    } catch (const std::exception& e) {
        // A JsonFieldError ends up here; its message already names the place in the document.
        if (error) *error = e.what();
    }
    return false;
}

bool LoadSimScenario(const std::string& path, SimScenario* out, std::string* error) {
    std::string text, why;
    // The parser runs only if the file could be read, so why holds the reason of whichever step
    // failed.
    if (ReadSmallFile(path, kSimScenarioMostBytes, &text, &why) && ParseSimScenario(text, out, &why)) return true;
    if (error) *error = "scenario file " + LogSafeText(path) + ": " + why;
    return false;
}

SimState BuildSimState(const SimScenario& sc) {
    SimState s;
    int m = sc.model;
    // A negative model has no row of its own and takes its measures from the generic record, while
    // s.model keeps the negative number.
    const ModelRecord& rec = GetModelRecord(m >= 0 ? m : model::kGeneric);
    s.model = m;
    // The low 16 bits of the record's usbId are the product id: 0x12345678 would give 0x5678.
    // Without a model it is 0xFFFF.
    s.productId = sc.productId.value_or(static_cast<uint16_t>(m >= 0 ? rec.usbId & 0xFFFF : 0xFFFF));
    s.dotsPerLine = rec.dotsPerLine;
    s.linesPerCard = rec.linesPerCard;
    s.retransfer = IsRetransferModel(m);
    s.rewrite = model::IsRewriteCardModel(m);
    s.hasRejectBox = sc.rejectBox.value_or((rec.featureBits & kFeatureBit01) != 0);
    // Without a setting, a retransfer model gets 0x15 | 0x20 = 0x35 and the others 0x15.
    s.modules = sc.modules.value_or(static_cast<uint8_t>(0x15 | (s.retransfer ? 0x20 : 0)));
    s.speed = sc.speed;

    SimIdentity& id = s.identity;
    id.modelCode = sc.modelCode.value_or(ShortModelCode(m));
    // The serial inside the printer's identity follows the scenario's serial unless it is given
    // separately.
    id.printerSerial = sc.printerSerial.value_or(sc.serial);
    if (sc.firmware) id.firmware = *sc.firmware;
    if (sc.headSerial) id.headSerial = *sc.headSerial;
    if (sc.region) id.region = *sc.region;
    if (sc.psamUid) id.psamUid = *sc.psamUid;
    // Assignment replaces an existing entry, so a text from the scenario wins over one already in
    // the identity.
    for (const auto& [key, value] : sc.texts) id.texts[key] = value;

    s.ribbon = sc.ribbon;
    // Has to follow the copy above, which would overwrite it. A rewrite model starts without a
    // ribbon unless the scenario says otherwise.
    s.ribbon.installed = sc.ribbonInstalled.value_or(!s.rewrite);
    s.film = sc.film;
    // By default the film is in only on retransfer models.
    s.film.installed = sc.filmInstalled.value_or(s.retransfer);
    s.counters = sc.counters;

    SimCalibration& c = s.calibration;
    for (size_t i = 0; i < 5; ++i) {
        // Channels count from 1, so the first value goes to slot 1 and slot 0 is not touched. The
        // mask stores -3 as 253.
        if (sc.userOffsets) c.userOffset[i + 1] = static_cast<uint8_t>((*sc.userOffsets)[i] & 0xFF);
        if (sc.factoryOffsets) c.factoryOffset[i + 1] = static_cast<uint8_t>((*sc.factoryOffsets)[i] & 0xFF);
    }
    if (sc.optionWord) c.optionWord = *sc.optionWord;
    if (sc.modeWord) c.modeWord = static_cast<uint8_t>(*sc.modeWord);
    // One setting fills two places, slot 7 and the stored copy, so both start equal.
    if (sc.dac) c.dac[7] = c.nvramDac = *sc.dac;
    if (sc.headResistance) c.headResistance = *sc.headResistance;
    c.ledCalibrationFails = sc.ledCalibrationFails;

    s.coverOpen = sc.coverOpen;
    s.forcedStatus = sc.statusByte;
    s.extendedCode = sc.extendedCode;
    s.feederErrorBits = sc.feederErrorBits;

    s.cardInput = sc.cardInput;
    for (int i = 0; i < sc.hopperCount; ++i) s.hopper.push_back(NewCard(sc));
    if (sc.cardInside) {
        // This card is extra and is not taken from the hopper: a hopper of 10 still holds 10.
        s.cardInside = NewCard(sc);
        s.place = SimCardPlace::Standby;
    }
    s.chipWindow = sc.chipWindow;
    s.nextTaskId = sc.nextTask;
    // Enters only the card and magnetic faults; faults on frames and the disconnect are picked
    // from the same list by SimPrinter's constructor.
    ApplyFaultsToState(sc, s);
    return s;
}

}  // namespace halvex
