/*
 * Moves a simulated printer through time and works out what it would report. Update sets the
 * clock, runs the effects queued by Schedule and drops the activities from Busy that have ended.
 * Feeding, ejecting and recovery move cards between hopper, cardInside and output; a failed feed
 * leaves a latchedStatus, which CurrentStatus ranks against cover, ribbon and film. Motor counts
 * are not stepped but computed on request from the last DriveMotor.
 */
#include "sim/state.h"

#include <algorithm>

namespace halvex {

namespace {

bool IsJamStatus(uint8_t s) { return (s >= 0x10 && s <= 0x1F) || s == 0x91 || s == 0x92; }

constexpr uint8_t kCoverOpen = 0x21;
constexpr uint8_t kCardOut = 0x5F;
constexpr uint8_t kRibbonOut = 0x41;
constexpr uint8_t kRibbonMissing = 0x43;
constexpr uint8_t kFilmOut = 0x71;
constexpr uint8_t kFilmMissing = 0x73;
constexpr uint8_t kFeederJamBit = 0x40;

// Which motor turns each encoder: 1 ribbon take, 2 ribbon supply, 3 film supply.
const char* EncoderMotor(int encoder) {
    switch (encoder) {
    case 1: return "Mts";
    case 2: return "Mss";
    case 3: return "Msm";
    default: return nullptr;
    }
}

}  // namespace

void SimState::Update(uint64_t time) {
    // A time earlier than the last one is ignored, so Update cannot turn the clock back.
    now = std::max(now, time);
    // Effects may schedule further effects, so pick the earliest due one each round.
    for (;;) {
        auto due = std::min_element(pending.begin(), pending.end(),
                                    [](const Pending& a, const Pending& b) { return a.at < b.at; });
        if (due == pending.end() || due->at > now) break;
        // Moved out and erased before the call, because the effect may itself change pending. It
        // sees now at the new time, not at its own due time.
        auto effect = std::move(due->effect);
        pending.erase(due);
        effect(*this);
    }
    std::erase_if(activities, [this](const SimActivity& a) { return a.until <= now; });
}

uint64_t SimState::Scaled(uint32_t ms) const {
    // A speed of zero or less means unscaled; at speed 4, 1000 ms become 250.
    if (speed <= 0.0) return ms;
    return static_cast<uint64_t>(ms / speed);
}

uint64_t SimState::Busy(uint32_t ms, uint8_t bits9, uint8_t bits11, uint8_t bits12) {
    SimActivity a{now + Scaled(ms), bits9, bits11, bits12};
    activities.push_back(a);
    return a.until;
}

void SimState::Schedule(uint64_t at, std::function<void(SimState&)> effect) {
    pending.push_back({at, std::move(effect)});
}

bool SimState::IsBusyNow() const {
    return std::any_of(activities.begin(), activities.end(), [this](const SimActivity& a) { return a.until > now; });
}

bool SimState::RibbonUsable() const {
    if (rewrite) return true;
    return ribbon.installed && (!ribbon.level.empty() || ribbon.remaining > 0);
}

bool SimState::FilmUsable() const {
    if (!retransfer) return true;
    return film.installed && (!film.level.empty() || film.remaining > 0);
}

uint8_t SimState::CurrentStatus() const {
    if (forcedStatus) return forcedStatus;
    if (coverOpen) return kCoverOpen;
    // A latched card-out is passed over once the hopper holds cards again, though it stays
    // latched; other latched codes still come before ribbon and film.
    if (latchedStatus && !(latchedStatus == kCardOut && !hopper.empty())) return latchedStatus;
    if (!rewrite) {
        if (!ribbon.installed) return kRibbonMissing;
        if (!RibbonUsable()) return kRibbonOut;
    }
    if (retransfer) {
        if (!film.installed) return kFilmMissing;
        if (!FilmUsable()) return kFilmOut;
    }
    return 0;
}

std::vector<uint8_t> SimState::StatusList() const {
    std::vector<uint8_t> list;
    if (!rewrite) {
        if (!ribbon.installed) list.push_back('C');
        else if (!RibbonUsable()) list.push_back('E');
    }
    if (coverOpen) list.push_back('!');
    if (hopper.empty() && !cardInside) list.push_back('_');
    uint8_t current = CurrentStatus();
    if (list.empty() && current == 0) return list;  // a ready printer lists nothing
    // current can be 0 here: with an empty hopper, no card inside and nothing else wrong or
    // latched, the list is 0x5F, 0x00.
    list.push_back(current);
    return list;
}

bool SimState::FeedCard() {
    if (hopper.empty()) {
        latchedStatus = kCardOut;
        return false;
    }
    SimCard card = hopper.front();
    hopper.pop_front();
    // The number counts takes, not cards: if take 3 misfeeds, the same card comes back as number
    // 4, so the fault set for 3 does not strike again.
    card.number = ++cardsTaken;
    auto fault = cardFaults.find(card.number);
    if (fault == cardFaults.end()) {
        cardInside = card;
        place = SimCardPlace::Standby;
        return true;
    }
    latchedStatus = fault->second;
    if (IsJamStatus(fault->second)) {
        cardInside = card;
        place = SimCardPlace::Jammed;
        feederErrorBits |= kFeederJamBit;
    } else {
        hopper.push_front(card);  // a misfeed leaves the card where it was
    }
    return false;
}

bool SimState::EnsureCard() {
    // A card already inside must not reach FeedCard, which would overwrite it; a jammed one fails
    // here until it is recovered or ejected.
    if (cardInside) return place != SimCardPlace::Jammed;
    return FeedCard();
}

void SimState::EjectCard() {
    if (!cardInside) return;
    output.push_back(*cardInside);
    cardInside.reset();
    place = SimCardPlace::None;
}

void SimState::RecoverCard() {
    if (cardInside && place == SimCardPlace::Jammed) place = SimCardPlace::Standby;
    latchedStatus = 0;
    feederErrorBits &= static_cast<uint8_t>(~kFeederJamBit);
    // A task whose work could not run is given up.
    if (openTask) {
        auto it = tasks.find(*openTask);
        if (it != tasks.end() && it->second.failed) {
            tasks.erase(it);
            openTask.reset();
        }
    }
}

int SimState::ContactStationOffset() const {
    int factory = SignedByte(calibration.factoryOffset[4]);
    int user = SignedByte(calibration.userOffset[4]);
    // With this bit set, user offsets carry on just past the signed byte range: 1 becomes 128 and
    // -1 becomes -129, while 0 stays 0.
    if (calibration.optionWord & 0x80) {
        if (user > 0) user += 127;
        else if (user < 0) user -= 128;
    }
    return factory + user;
}

int64_t SimState::EncoderCount(int encoder) const {
    const char* name = EncoderMotor(encoder);
    if (!name) return 0;
    auto it = motors.find(name);
    if (it == motors.end()) return 0;
    const SimMotor& m = it->second;
    // One count per 10 ms of running, scaled like every other duration.
    double ran = static_cast<double>(now - m.since) * (speed > 0.0 ? speed : 1.0);
    // Running 50 ms at speed 2 gives 100 / 10 = 10 counts, added or taken away by direction; part
    // counts are dropped.
    return m.count + m.direction * static_cast<int64_t>(ran / 10.0);
}

void SimState::DriveMotor(const std::string& name, int direction) {
    SimMotor& m = motors[name];
    // The counts so far are banked under the old direction before since moves, or the run just
    // ended would be lost.
    for (int e = 1; e <= 3; ++e)
        if (EncoderMotor(e) == name) m.count = EncoderCount(e);
    m.direction = direction;
    m.since = now;
}

}  // namespace halvex
