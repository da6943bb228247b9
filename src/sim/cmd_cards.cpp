// Card input, feeding, position, moves and card error recovery.
#include "sim/commands.h"

namespace halvex {

namespace {

SimReply Djk(SimState& s, const SimFrame&) { return simreply::Text(s.cardInput); }

// Feeds cards from the hopper through the printer, one after another.
SimReply DKjc(SimState& s, const SimFrame& f) {
    // The mode argument has to agree with the printer: "2" with retransfer, "0" without.
    const char* mode = s.retransfer ? "2" : "0";
    auto count = SimParseInt(f.Arg(1), 1, 1000);
    if (f.Arg(0) != mode || !count) return simreply::ParaErr();
    int fed = 0;
    for (int64_t i = 0; i < *count; ++i) {
        // A card already inside is ejected first and is not counted in fed. A jammed one ends the
        // run, since nothing can be fed past it.
        if (s.cardInside) {
            if (s.place == SimCardPlace::Jammed) break;
            s.EjectCard();
        }
        if (!s.FeedCard()) break;
        s.EjectCard();
        ++fed;
    }
    // The extra unit keeps the printer busy even when no card was fed: 3 cards take 4 feed times,
    // 0 cards take 1. A run cut short still replies Ok.
    s.Busy(simtime::kCardFeed * static_cast<uint32_t>(fed + 1), simbusy::kMechanical9, simbusy::kFeeder11);
    return simreply::Ok();
}

// Card position: 0 no card, 3 standby, 4 contact station, 5 contactless station, 6 jammed.
SimReply Dkw(SimState& s, const SimFrame&) {
    uint32_t value = 0;
    if (s.cardInside) {
        switch (s.place) {
        case SimCardPlace::ContactStation: value = 4; break;
        case SimCardPlace::ContactlessStation: value = 5; break;
        case SimCardPlace::Jammed: value = 6; break;
        default: value = 3; break;
        }
    }
    return simreply::Value(value, 1);
}

// Moves: 1 eject, 3 contact station, 4 contactless station, 7 reject box.
SimReply DKd(SimState& s, const SimFrame& f) {
    auto destination = SimParseInt(f.Arg(0));
    if (!destination) return simreply::ParaErr();
    switch (*destination) {
    case 1:
        // A jammed card stays where it is, yet the command takes its time and replies Ok. Rjx is
        // the command that calls RecoverCard.
        if (s.place != SimCardPlace::Jammed) s.EjectCard();
        break;
    case 3:
    case 4:
        // Without a card to move, place and counters stay unchanged and the reply is still Ok.
        if (s.EnsureCard()) {
            bool contact = *destination == 3;
            s.place = contact ? SimCardPlace::ContactStation : SimCardPlace::ContactlessStation;
            if (contact) {
                // The offset is noted on the card as it arrives, so a later Swz or Ssd takes
                // effect with the next move to the station.
                s.cardInside->stationOffset = s.ContactStationOffset();
                ++s.counters.contact;
            } else {
                ++s.counters.contactless;
            }
        }
        break;
    case 7:
        if (!s.hasRejectBox) return simreply::CmdErr();
        if (s.cardInside && s.place != SimCardPlace::Jammed) {
            // The card is copied to the reject box before reset destroys it, and place is cleared
            // along with it so that the two agree.
            s.rejected.push_back(*s.cardInside);
            s.cardInside.reset();
            s.place = SimCardPlace::None;
        }
        break;
    default: return simreply::ParaErr();
    }
    s.Busy(simtime::kCardMove, simbusy::kMechanical9);
    return simreply::Ok();
}

SimReply Kcz(SimState& s, const SimFrame& f) {
    if (f.Arg(0) != "k") return simreply::ParaErr();
    // Takes up time but leaves card and place as they are.
    s.Busy(simtime::kJamRecovery, simbusy::kMechanical9);
    return simreply::Ok();
}

SimReply Rjx(SimState& s, const SimFrame& f) {
    if (f.Arg(0) != "c") return simreply::ParaErr();
    s.RecoverCard();
    s.Busy(simtime::kCardMove, simbusy::kMechanical9);
    return simreply::Ok();
}

const SimCommand kCardsCommands[] = {
    {"Djk", 0, &Djk}, {"DKjc", 2, &DKjc}, {"Dkw", 0, &Dkw}, {"DKd", 1, &DKd}, {"Kcz", 1, &Kcz}, {"Rjx", 1, &Rjx},
};

}  // namespace

std::span<const SimCommand> SimCardCommands() { return kCardsCommands; }

}  // namespace halvex
