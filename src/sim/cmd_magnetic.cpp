// Magnetic stripe: coercivity and track settings, track uploads, encoding and reading.
#include <string>

#include "sim/commands.h"

namespace halvex {

namespace {

// Rdc collects these bits in readFlags, and Dzt sends them as byte 15 of its state block.
constexpr uint8_t kBlankFlag = 0x80;
constexpr uint8_t kErrorFlag = 0x10;

// Turns track numbers 1 to 3 into indexes 0 to 2; anything else gives no value.
std::optional<size_t> TrackIndex(const std::string& arg) {
    auto t = SimParseInt(arg, 1, 3);
    if (!t) return std::nullopt;
    return static_cast<size_t>(*t - 1);
}

// Characters a track takes in text mode: track 1 the 6-bit alphabet, tracks 2 and 3 the
// 4-bit one.
bool Encodable(size_t track, const std::string& data) {
    // Reading the characters as unsigned keeps bytes from 0x80 up above the limits instead of
    // negative. On track 1 "a" (0x61) fails while "A" passes; on tracks 2 and 3 "A" (0x41) fails
    // too. Empty data passes.
    for (unsigned char c : data) {
        bool ok = track == 0 ? (c >= 0x20 && c <= 0x5F) : (c >= 0x30 && c <= 0x3F);
        if (!ok) return false;
    }
    return true;
}

// What a badly written track reads back as: every fourth character wrong.
std::string Garbled(const std::string& data) {
    std::string out = data;
    // The replacement differs from the original whatever that was, because a "0" becomes "1".
    // "12345678" turns into "02340678".
    for (size_t i = 0; i < out.size(); i += 4) out[i] = out[i] == '0' ? '1' : '0';
    return out;
}

// One character read wrong, the one in the middle.
std::string OneWrong(const std::string& data) {
    std::string out = data;
    if (!out.empty()) {
        // For "12345" the index is 5 / 2 = 2, which gives "12045". The test for empty data above
        // is needed because there would be no character to refer to.
        char& c = out[out.size() / 2];
        c = c == '0' ? '1' : '0';
    }
    return out;
}

SimReply Scc(SimState& s, const SimFrame& f) {
    if (f.Arg(0) != "g" && f.Arg(0) != "d") return simreply::ParaErr();
    s.magnetic.highField = f.Arg(0) == "g";
    return simreply::Ok();
}

SimReply Scg(SimState& s, const SimFrame& f) {
    auto track = TrackIndex(f.Arg(0));
    auto mode = SimParseInt(f.Arg(1), 1, 2);
    if (!track || !mode) return simreply::ParaErr();
    // The mode is set per track and used twice: Rxc notes it on the card, and Rdc compares it with
    // the one noted.
    s.magnetic.mode[*track] = static_cast<uint8_t>(*mode);
    return simreply::Ok();
}

SimReply Xci(SimState& s, const SimFrame& f) {
    auto length = SimParseInt(f.Arg(0), 0, 255);
    auto track = TrackIndex(f.Arg(1));
    if (!length || !track) return simreply::ParaErr();
    if (!SimOpenTask(s)) return simreply::Text(kSimTaskNotCreated);
    size_t t = *track;
    // The track index is captured by value because the handler outlives this call; the state is
    // passed to it when the data arrives.
    return simreply::Upload(*length, [t](SimState& st, const std::vector<uint8_t>& data) {
        st.magnetic.upload[t] = std::string(data.begin(), data.end());
    });
}

// Encodes the uploaded tracks on the card inside, fetching one from the hopper if needed.
SimReply Rxc(SimState& s, const SimFrame&) {
    if (!SimOpenTask(s)) return simreply::Text(kSimTaskNotCreated);
    SimMagnetic& m = s.magnetic;
    if (s.EnsureCard()) {
        SimCard& card = *s.cardInside;
        for (size_t t = 0; t < 3; ++t) {
            // A track without an upload keeps what the card already holds.
            if (!m.upload[t]) continue;
            card.tracks[t] = *m.upload[t];
            card.written[t] = true;
            card.writeMode[t] = m.mode[t];
            // A high-coercivity card written with the low field counts as damaged. The alphabet
            // matters in mode 1 alone, so mode 2 takes any bytes.
            bool weakField = !m.highField && card.highCoercivity;
            card.damaged[t] = weakField || (m.mode[t] == 1 && !Encodable(t, card.tracks[t]));
        }
        ++s.counters.magnetic;
    }
    // The uploads are dropped even when no card could be fetched, so another Rxc has nothing to
    // write until new tracks are sent.
    m.upload = {};
    s.Busy(simtime::kEncode, simbusy::kMechanical9, simbusy::kMagnetic11);
    return simreply::Ok();
}

SimReply Rdc(SimState& s, const SimFrame&) {
    if (!SimOpenTask(s)) return simreply::Text(kSimTaskNotCreated);
    SimMagnetic& m = s.magnetic;
    m.readBack = {};
    m.readErrors = {};
    m.readBinary = {};
    m.readFlags = 0;
    if (s.EnsureCard()) {
        const SimCard& card = *s.cardInside;
        bool blank = true;
        for (size_t t = 0; t < 3; ++t) {
            // The mode is kept as it was at the time of reading, so a later Scg does not change
            // the form in which Dcz returns this data.
            m.readBinary[t] = m.mode[t] == 2;
            if (!card.written[t] || card.tracks[t].empty()) continue;
            blank = false;
            // A track written in mode 2 and read in mode 1 comes back garbled with an error count
            // of 1, even if the writing went well.
            bool bad = card.damaged[t] || card.writeMode[t] != m.mode[t];
            m.readBack[t] = bad ? Garbled(card.tracks[t]) : card.tracks[t];
            m.readErrors[t] = bad ? 1 : 0;
            // Each read of a written track uses up one planned wrong read. The changed character
            // raises the error count when wrongReadsFlagged is set; otherwise the count stays as
            // it was and the data alone shows it.
            if (m.wrongReads[t] > 0) {
                --m.wrongReads[t];
                m.readBack[t] = OneWrong(m.readBack[t]);
                if (m.wrongReadsFlagged[t]) m.readErrors[t] = 1;
            }
            if (m.readErrors[t]) m.readFlags |= kErrorFlag;
        }
        // Blank means a card was there and none of its tracks held data. Without a card the flags
        // stay 0.
        if (blank) m.readFlags |= kBlankFlag;
    }
    s.Busy(simtime::kRead, simbusy::kMechanical9, simbusy::kMagnetic11);
    return simreply::Ok();
}

// A read track: text, or the bytes as data for a track read in binary mode; with "j" the
// track's error count.
SimReply Dcz(SimState& s, const SimFrame& f) {
    auto track = TrackIndex(f.Arg(0));
    if (!track) return simreply::ParaErr();
    const SimMagnetic& m = s.magnetic;
    // The second argument is optional: its presence, not its value, decides between data and error
    // count, and anything but "j" is then refused.
    if (f.args.size() > 1) {
        if (f.Arg(1) != "j") return simreply::ParaErr();
        return simreply::Text(std::to_string(m.readErrors[*track]));
    }
    const std::string& data = m.readBack[*track];
    if (m.readBinary[*track]) return simreply::Data(std::vector<uint8_t>(data.begin(), data.end()));
    return simreply::Text(data);
}

const SimCommand kMagneticCommands[] = {
    {"Scc", 1, &Scc}, {"Scg", 2, &Scg}, {"Xci", 2, &Xci}, {"Rxc", 0, &Rxc}, {"Rdc", 0, &Rdc}, {"Dcz", 2, &Dcz},
};

}  // namespace

std::span<const SimCommand> SimMagneticCommands() { return kMagneticCommands; }

}  // namespace halvex
