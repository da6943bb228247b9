// Identity texts, ribbon and film information, counters.
#include <string>

#include "sim/commands.h"

namespace halvex {

namespace {

SimReply Dxh(SimState& s, const SimFrame&) { return simreply::Text(s.identity.modelCode); }
SimReply Dgb(SimState& s, const SimFrame&) { return simreply::Text(s.identity.firmware); }
SimReply Dq(SimState& s, const SimFrame&) { return simreply::Text(s.identity.region); }

SimReply FurtherText(SimState& s, const SimFrame& f) {
    // The key joins mnemonic and argument, as in "Dxl;l" or "Dbh;gui", so one map serves both
    // commands. A key without an entry gives an empty text, not an error.
    auto it = s.identity.texts.find(f.mnemonic + ";" + f.Arg(0));
    return simreply::Text(it == s.identity.texts.end() ? std::string() : it->second);
}

SimReply Dxl(SimState& s, const SimFrame& f) {
    const std::string& which = f.Arg(0);
    if (which == "p") return simreply::Text(s.identity.printerSerial);
    if (which == "t") return simreply::Text(s.identity.headSerial);
    if (which == "l" || which == "i") return FurtherText(s, f);
    return simreply::ParaErr();
}

SimReply Dbh(SimState& s, const SimFrame& f) {
    const std::string& which = f.Arg(0);
    // The accepted names are listed here because FurtherText cannot tell an unknown name from a
    // text that is not set.
    if (which == "bl" || which == "gui" || which == "cp") return FurtherText(s, f);
    return simreply::ParaErr();
}

SimReply Dzhk(SimState& s, const SimFrame& f) {
    if (f.Arg(1) != "id") return simreply::ParaErr();
    const std::string& which = f.Arg(0);
    if (which == "s") return simreply::Text(s.identity.psamUid);
    // No ribbon, or a rewrite printer, gives an empty text. A parameter error is kept for wrong
    // arguments, so a caller can tell the two apart.
    if (which == "r") return simreply::Text(s.ribbon.installed && !s.rewrite ? s.ribbon.uid : std::string());
    if (which == "f") return simreply::Text(s.retransfer && s.film.installed ? s.film.uid : std::string());
    return simreply::ParaErr();
}

// The count text: a level letter, or remaining;initial.
std::string CountText(const std::string& level, int remaining, int initial) {
    // A level letter takes the place of the numbers. Without one, 180 left of 250 reads "180;250".
    // FinishPrint counts down only while the level is empty.
    if (!level.empty()) return level;
    return std::to_string(remaining) + ";" + std::to_string(initial);
}

SimReply Ds(SimState& s, const SimFrame& f) {
    auto item = SimParseInt(f.Arg(0));
    // The item is checked before the ribbon, so a wrong item is an error even with no ribbon
    // installed. Items other than 1, 2, 3 and 5 stop here, which leaves item 5 as the sole case
    // for the default below.
    if (!item || (*item != 1 && *item != 2 && *item != 3 && *item != 5)) return simreply::ParaErr();
    if (!s.ribbon.installed || s.rewrite) return simreply::Text("");
    const SimRibbon& r = s.ribbon;
    switch (*item) {
    case 1: return simreply::Text(r.region);
    case 2: return simreply::Text(r.type);
    case 3: return simreply::Text(CountText(r.level, r.remaining, r.initial));
    default: return simreply::Text(r.extCode);
    }
}

SimReply Dm(SimState& s, const SimFrame& f) {
    if (!s.retransfer) return simreply::CmdErr();
    auto item = SimParseInt(f.Arg(0));
    // Item 2, the type in Ds, is refused for film. The default below therefore stands for item 5.
    if (!item || (*item != 1 && *item != 3 && *item != 5)) return simreply::ParaErr();
    if (!s.film.installed) return simreply::Text("");
    const SimFilm& m = s.film;
    switch (*item) {
    case 1: return simreply::Text(m.region);
    case 3: return simreply::Text(CountText(m.level, m.remaining, m.initial));
    default: return simreply::Text(m.extCode);
    }
}

SimReply Dzs(SimState& s, const SimFrame& f) {
    auto item = SimParseInt(f.Arg(0));
    if (!item) return simreply::ParaErr();
    const SimCounters& c = s.counters;
    // FinishPrint raises the counters behind items 1 and 3, Rxc the one behind 4, and DKd those
    // behind 5 and 6. Item 2 is refused like any other unlisted number.
    switch (*item) {
    case 1: return simreply::Value(static_cast<uint32_t>(c.prints), 4);
    case 3: return simreply::Value(static_cast<uint32_t>(c.unclean), 4);
    case 4: return simreply::Value(static_cast<uint32_t>(c.magnetic), 4);
    case 5: return simreply::Value(static_cast<uint32_t>(c.contact), 4);
    case 6: return simreply::Value(static_cast<uint32_t>(c.contactless), 4);
    default: return simreply::ParaErr();
    }
}

const SimCommand kInfoCommands[] = {
    {"Dxh", 0, &Dxh},   {"Dgb", 0, &Dgb}, {"Dq", 0, &Dq}, {"Dxl", 1, &Dxl}, {"Dbh", 1, &Dbh},
    {"Dzhk", 2, &Dzhk}, {"Ds", 1, &Ds},   {"Dm", 1, &Dm}, {"Dzs", 1, &Dzs},
};

}  // namespace

std::span<const SimCommand> SimInfoCommands() { return kInfoCommands; }

}  // namespace halvex
