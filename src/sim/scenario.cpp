#include "sim/scenario.h"

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "models/models.h"
#include "sim/reply.h"
#include "platform/text.h"

namespace halvex {

namespace {

using nlohmann::json;

// The model's name without its brand: the printer's own model code.
std::string ShortModelCode(int m) {
    const wchar_t* name = GetModelDisplayName(m);
    if (!name) return "UNKNOWN";
    std::string text = WideToUtf8(name);
    size_t space = text.find(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
}

// A number given as a JSON number or as text ("130", "0x82").
int64_t Number(const json& j) {
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number()) {
        // A float beyond the integers (or not a number at all) has no integer value.
        const double v = j.get<double>();
        if (!(v >= -9.2e18 && v <= 9.2e18)) throw std::invalid_argument("number out of range: " + j.dump());
        return static_cast<int64_t>(v);
    }
    if (j.is_string()) {
        std::string text = j.get<std::string>();
        size_t used = 0;
        int64_t v = std::stoll(text, &used, 0);
        if (used != text.size()) throw std::invalid_argument("not a number: " + text);
        return v;
    }
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    throw std::invalid_argument("not a number: " + j.dump());
}

template <class T>
void SetNumber(const json& obj, const char* key, T& target) {
    if (obj.contains(key)) target = static_cast<T>(Number(obj.at(key)));
}

template <class T>
void SetOptionalNumber(const json& obj, const char* key, std::optional<T>& target) {
    if (obj.contains(key)) target = static_cast<T>(Number(obj.at(key)));
}

void SetText(const json& obj, const char* key, std::string& target) {
    if (obj.contains(key)) target = obj.at(key).get<std::string>();
}

void SetOptionalText(const json& obj, const char* key, std::optional<std::string>& target) {
    if (obj.contains(key)) target = obj.at(key).get<std::string>();
}

void SetBool(const json& obj, const char* key, bool& target) {
    if (obj.contains(key)) target = obj.at(key).get<bool>();
}

std::array<int, 5> Offsets(const json& j) {
    if (!j.is_array() || j.size() != 5) throw std::invalid_argument("offsets need five values");
    std::array<int, 5> out{};
    for (size_t i = 0; i < 5; ++i) out[i] = static_cast<int>(Number(j[i]));
    return out;
}

SimChip ChipFromText(const std::string& text) {
    static const std::map<std::string, SimChip> chips = {
        {"none", SimChip::None}, {"cpu", SimChip::Cpu}, {"4442", SimChip::Sle4442}, {"4428", SimChip::Sle4428}};
    auto it = chips.find(text);
    if (it == chips.end()) throw std::invalid_argument("unknown chip: " + text);
    return it->second;
}

void ReadIdentity(const json& j, SimScenario& s) {
    SetOptionalText(j, "modelCode", s.modelCode);
    SetOptionalText(j, "firmware", s.firmware);
    SetOptionalText(j, "printerSerial", s.printerSerial);
    SetOptionalText(j, "headSerial", s.headSerial);
    SetOptionalText(j, "region", s.region);
    SetOptionalText(j, "psamUid", s.psamUid);
    if (j.contains("texts"))
        for (auto& [key, value] : j.at("texts").items()) s.texts.emplace_back(key, value.get<std::string>());
}

void ReadRibbon(const json& j, SimScenario& s) {
    SimRibbon& r = s.ribbon;
    if (j.contains("installed")) s.ribbonInstalled = j.at("installed").get<bool>();
    SetText(j, "type", r.type);
    SetNumber(j, "remaining", r.remaining);
    SetNumber(j, "initial", r.initial);
    SetText(j, "level", r.level);
    SetText(j, "region", r.region);
    SetText(j, "extCode", r.extCode);
    SetText(j, "uid", r.uid);
}

void ReadFilm(const json& j, SimScenario& s) {
    SimFilm& f = s.film;
    if (j.contains("installed")) s.filmInstalled = j.at("installed").get<bool>();
    SetNumber(j, "remaining", f.remaining);
    SetNumber(j, "initial", f.initial);
    SetText(j, "level", f.level);
    SetText(j, "region", f.region);
    SetText(j, "extCode", f.extCode);
    SetText(j, "uid", f.uid);
}

void ReadCounters(const json& j, SimCounters& c) {
    SetNumber(j, "prints", c.prints);
    SetNumber(j, "unclean", c.unclean);
    SetNumber(j, "magnetic", c.magnetic);
    SetNumber(j, "contact", c.contact);
    SetNumber(j, "contactless", c.contactless);
}

void ReadCalibration(const json& j, SimScenario& s) {
    if (j.contains("userOffsets")) s.userOffsets = Offsets(j.at("userOffsets"));
    if (j.contains("factoryOffsets")) s.factoryOffsets = Offsets(j.at("factoryOffsets"));
    SetOptionalNumber(j, "optionWord", s.optionWord);
    SetOptionalNumber(j, "modeWord", s.modeWord);
    SetOptionalNumber(j, "dac", s.dac);
    SetOptionalNumber(j, "headResistance", s.headResistance);
    SetBool(j, "ledCalibrationFails", s.ledCalibrationFails);
}

// More cards than any hopper holds (an ADF test feeds at most 1000); each one is built.
constexpr int64_t kMostHopperCards = 10000;

void ReadCards(const json& j, SimScenario& s) {
    if (j.contains("hopper")) {
        const int64_t cards = Number(j.at("hopper"));
        if (cards < 0 || cards > kMostHopperCards) throw std::invalid_argument("cards.hopper is 0 to 10000");
        s.hopperCount = static_cast<int>(cards);
    }
    if (j.contains("coercivity")) {
        std::string c = j.at("coercivity").get<std::string>();
        if (c != "high" && c != "low") throw std::invalid_argument("coercivity is \"high\" or \"low\"");
        s.highCoercivityCards = c == "high";
    }
    if (j.contains("chip")) s.chip = ChipFromText(j.at("chip").get<std::string>());
    SetText(j, "input", s.cardInput);
    SetBool(j, "inside", s.cardInside);
}

SimFaultType FaultType(const std::string& name, SimFault& f) {
    static const std::map<std::string, SimFaultType> types = {
        {"notReady", SimFaultType::NotReady},     {"errorWord", SimFaultType::ErrorWord},
        {"reply", SimFaultType::Reply},           {"stall", SimFaultType::Stall},
        {"truncate", SimFaultType::Truncate},     {"garbage", SimFaultType::Garbage},
        {"disconnect", SimFaultType::Disconnect}, {"cardJam", SimFaultType::CardJam},
        {"feedError", SimFaultType::FeedError},   {"magReadWrong", SimFaultType::MagReadWrong},
        {"late", SimFaultType::Late},
    };
    if (name == "taskUnavailable") {  // "TASK UNAVA" to "Rk", the busy-task answer
        f.mnemonic = "Rk";
        f.text = kSimTaskUnava;
        return SimFaultType::ErrorWord;
    }
    auto it = types.find(name);
    if (it == types.end()) throw std::invalid_argument("unknown fault type: " + name);
    return it->second;
}

SimFault ReadFault(const json& j) {
    SimFault f;
    f.type = FaultType(j.at("type").get<std::string>(), f);
    SetText(j, "mnemonic", f.mnemonic);
    if (j.contains("arg")) f.arg = j.at("arg").get<std::string>();
    SetNumber(j, "count", f.count);
    SetNumber(j, "skip", f.skip);
    SetText(j, "word", f.text);
    SetText(j, "text", f.text);
    SetOptionalNumber(j, "value", f.value);
    SetNumber(j, "width", f.width);
    SetNumber(j, "bytes", f.bytes);
    SetNumber(j, "frames", f.frames);
    SetNumber(j, "card", f.card);
    SetNumber(j, "status", f.status);
    SetNumber(j, "track", f.track);
    SetBool(j, "flagged", f.flagged);
    SetNumber(j, "delay", f.delay);
    if (f.type == SimFaultType::CardJam && f.status == 0) f.status = 0x10;
    if (f.type == SimFaultType::FeedError && f.status == 0) f.status = 0x51;
    if (f.type == SimFaultType::MagReadWrong && (f.track < 1 || f.track > 3))
        throw std::invalid_argument("magReadWrong needs a track from 1 to 3");
    return f;
}

void ReadScenario(const json& j, SimScenario& s) {
    if (j.contains("preset")) {
        std::string name = j.at("preset").get<std::string>();
        if (!SimPreset(name, &s)) throw std::invalid_argument("unknown preset: " + name);
    }
    if (j.contains("model")) {
        const json& m = j.at("model");
        s.model = m.is_string() ? SimModelFromText(m.get<std::string>()) : static_cast<int>(Number(m));
        if (s.model < -1 || s.model >= kModelRows) throw std::invalid_argument("unknown model: " + m.dump());
    }
    SetOptionalNumber(j, "productId", s.productId);
    SetText(j, "serial", s.serial);
    if (j.contains("speed")) s.speed = j.at("speed").get<double>();
    if (j.contains("identity")) ReadIdentity(j.at("identity"), s);
    if (j.contains("ribbon")) ReadRibbon(j.at("ribbon"), s);
    if (j.contains("film")) ReadFilm(j.at("film"), s);
    if (j.contains("counters")) ReadCounters(j.at("counters"), s.counters);
    if (j.contains("calibration")) ReadCalibration(j.at("calibration"), s);
    if (j.contains("status")) {
        const json& st = j.at("status");
        SetBool(st, "coverOpen", s.coverOpen);
        SetNumber(st, "statusByte", s.statusByte);
        SetNumber(st, "extendedCode", s.extendedCode);
        SetNumber(st, "feederErrorBits", s.feederErrorBits);
    }
    SetOptionalNumber(j, "modules", s.modules);
    if (j.contains("rejectBox")) s.rejectBox = j.at("rejectBox").get<bool>();
    if (j.contains("cards")) ReadCards(j.at("cards"), s);
    if (j.contains("chipWindow")) {
        SetNumber(j.at("chipWindow"), "center", s.chipWindow.center);
        SetNumber(j.at("chipWindow"), "width", s.chipWindow.width);
    }
    SetBool(j, "readerConnected", s.readerConnected);
    SetNumber(j, "nextTask", s.nextTask);
    if (j.contains("faults"))
        for (const json& f : j.at("faults")) s.faults.push_back(ReadFault(f));
}

SimCard NewCard(const SimScenario& sc) {
    SimCard card;
    card.highCoercivity = sc.highCoercivityCards;
    card.chip = sc.chip;
    return card;
}

void ApplyFaultsToState(const SimScenario& sc, SimState& s) {
    for (const SimFault& f : sc.faults) {
        if (f.type == SimFaultType::CardJam || f.type == SimFaultType::FeedError) s.cardFaults[f.card] = f.status;
        if (f.type == SimFaultType::MagReadWrong) {
            size_t t = static_cast<size_t>(f.track - 1);
            s.magnetic.wrongReads[t] += f.count < 0 ? 1000000 : f.count;
            s.magnetic.wrongReadsFlagged[t] = f.flagged;
        }
    }
}

}  // namespace

SimScenario SimScenario::ForModel(int m) {
    SimScenario s;
    s.model = m;
    return s;
}

bool SimPreset(const std::string& name, SimScenario* out) {
    static const std::map<std::string, int> presets = {
        {"direct", model::kQ56},
        {"rewritable", model::kQ56R},
        {"retransfer300", model::kG150},
        {"retransfer600", model::kG250},
    };
    auto it = presets.find(name);
    if (it == presets.end()) return false;
    out->model = it->second;
    return true;
}

int SimModelFromText(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        int m = std::atoi(text.c_str());
        return m < kModelRows ? m : -2;
    }
    int m = FindModelByName(text);
    return m >= 0 ? m : -2;
}

bool ParseSimScenario(const std::string& text, SimScenario* out, std::string* error) {
    try {
        json j = json::parse(text);
        SimScenario s;
        ReadScenario(j, s);
        *out = std::move(s);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool LoadSimScenario(const std::string& path, SimScenario* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseSimScenario(text.str(), out, error);
}

SimState BuildSimState(const SimScenario& sc) {
    SimState s;
    int m = sc.model;
    const ModelRecord& rec = GetModelRecord(m >= 0 ? m : model::kGeneric);
    s.model = m;
    s.productId = sc.productId.value_or(static_cast<uint16_t>(m >= 0 ? rec.usbId & 0xFFFF : 0xFFFF));
    s.dotsPerLine = rec.dotsPerLine;
    s.linesPerCard = rec.linesPerCard;
    s.retransfer = IsRetransferModel(m);
    s.rewrite = model::IsRewriteCardModel(m);
    s.hasRejectBox = sc.rejectBox.value_or((rec.featureBits & kFeatureBit01) != 0);
    s.modules = sc.modules.value_or(static_cast<uint8_t>(0x15 | (s.retransfer ? 0x20 : 0)));
    s.speed = sc.speed;

    SimIdentity& id = s.identity;
    id.modelCode = sc.modelCode.value_or(ShortModelCode(m));
    id.printerSerial = sc.printerSerial.value_or(sc.serial);
    if (sc.firmware) id.firmware = *sc.firmware;
    if (sc.headSerial) id.headSerial = *sc.headSerial;
    if (sc.region) id.region = *sc.region;
    if (sc.psamUid) id.psamUid = *sc.psamUid;
    for (const auto& [key, value] : sc.texts) id.texts[key] = value;

    s.ribbon = sc.ribbon;
    s.ribbon.installed = sc.ribbonInstalled.value_or(!s.rewrite);
    s.film = sc.film;
    s.film.installed = sc.filmInstalled.value_or(s.retransfer);
    s.counters = sc.counters;

    SimCalibration& c = s.calibration;
    for (size_t i = 0; i < 5; ++i) {
        if (sc.userOffsets) c.userOffset[i + 1] = static_cast<uint8_t>((*sc.userOffsets)[i] & 0xFF);
        if (sc.factoryOffsets) c.factoryOffset[i + 1] = static_cast<uint8_t>((*sc.factoryOffsets)[i] & 0xFF);
    }
    if (sc.optionWord) c.optionWord = *sc.optionWord;
    if (sc.modeWord) c.modeWord = static_cast<uint8_t>(*sc.modeWord);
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
        s.cardInside = NewCard(sc);
        s.place = SimCardPlace::Standby;
    }
    s.chipWindow = sc.chipWindow;
    s.nextTaskId = sc.nextTask;
    ApplyFaultsToState(sc, s);
    return s;
}

}  // namespace halvex
