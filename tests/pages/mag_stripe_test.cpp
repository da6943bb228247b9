// The Magnetic Stripe page against the simulated printer, on the virtual clock: encode, read
// and eject with their refusals, and the batch test's counting, verdict, card moves, recovery
// and service log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mag/track_rule_cases.h"
#include "models/models.h"
#include "pages/mag_stripe.h"
#include "platform/clock.h"
#include "platform/enumerator.h"
#include "platform/text.h"
#include "protocol/status_catalogue.h"
#include "protocol/status_codes.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/direct_page_fixture.h"
#include "support/fake_page_ui.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::FakePageUi;

// The page interface of these tests: also runs a test's step whenever the progress moves, so a
// test can change the printer between two batch cards.
class MagUi : public FakePageUi {
public:
    // The base records the value first, so a step that looks at ui.progress sees the current one.
    // The step runs synchronously inside the page's own call, between two cards of a batch. The
    // test for an empty function is needed because some tests set none, and calling an empty
    // std::function throws.
    void SetProgress(int value, int max) override {
        FakePageUi::SetProgress(value, max);
        if (onProgress) onProgress(value);
    }
    std::function<void(int)> onProgress;

    // Every box text, in order.
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> out;
        for (const Box& b : boxes) out.push_back(b.text);
        return out;
    }
    std::wstring ResultText() const {
        std::wstring text;
        for (const auto& [line, style] : results) text += line;
        return text;
    }
};

const std::string kT1 = "HALVEX SERVICE 0123456789";
const std::string kT2 = "4000123456789010=2912";
const std::string kT3 = "0112345678901234567890";

using test::Count;

// The batch's card rows, and one field of a row.
OutcomeValue::List Cards(const PageOutcome& out) {
    const OutcomeValue* cards = out.Find("cards");
    const OutcomeValue::List* list = cards ? cards->As<OutcomeValue::List>() : nullptr;
    return list ? *list : OutcomeValue::List{};
}
OutcomeValue Field(const OutcomeValue& row, const std::string& key) {
    // The row must be a record, since the pointer from As is used unchecked. The search returns
    // the first match, and a key that is absent yields a default value.
    for (const auto& [name, value] : *row.As<OutcomeValue::Record>())
        if (name == key) return value;
    return {};
}
// This is the path of the log file, not its contents; tests pass it to ReadFile.
std::string ServiceLog(const PageOutcome& out) { return WideToUtf8(out.Text("service_log")); }

// rfind with position 0 can match just at the start, which makes it a prefix test. Frames such as
// Xci; carry further data after the prefix, so an exact Count would miss them.
size_t CountStartingWith(const std::vector<std::string>& frames, const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(frames.begin(), frames.end(), [&](const std::string& f) { return f.rfind(prefix, 0) == 0; }));
}

class MagStripeTest : public test::DirectPageTest<MagStripePage, MagUi> {
protected:
    // ForgetRunStats is static: figures kept from an earlier test's batch would otherwise reach
    // the summaries of this one. The fixed seed makes the generated card data repeatable, and the
    // translation test expects the 7 in its seed line.
    MagStripeTest() {
        MagStripePage::ForgetRunStats();
        page.m_nextSeed = 7;
    }

    void SetTracks(std::array<bool, 3> ticked, std::array<std::string, 3> texts) {
        page.m_data.track = ticked;
        for (size_t t = 0; t < 3; ++t) page.m_data.text[t] = ToWide(texts[t]);
    }
    // The next reads of a track come back with one character wrong.
    void WrongReads(int track, int reads) {
        // Tracks count from 1 here and from 0 in the simulator. The reads are added to what is
        // still outstanding, so calls for one track accumulate and unused faults carry over to
        // later cards.
        printer->Edit([=](SimState& s) { s.magnetic.wrongReads[track - 1] += reads; });
    }
    void MakeBusy() {
        // The simulator's own time is set to the virtual clock before the activity is added, so
        // that the activity starts at the present moment and not at an old time. A test that wants
        // the printer free again clears the activities.
        const uint64_t now = CurrentClock().Now();
        printer->Edit([now](SimState& s) {
            s.now = now;
            s.Busy(600000, 0x80);  // something moves
        });
    }
};

// --- Encode, Read, Eject --------------------------------------------------------------------

struct EncodeCase {
    const char* name;
    std::array<bool, 3> ticked;
    std::array<std::string, 3> texts;
    int wrongTrack;  // a track that reads back wrong once (0: none)
    bool busy;
    const wchar_t* box;  // the one box shown
    bool sends;          // whether the tracks were written
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EncodeCase. Without it a failing case is shown as raw bytes instead of its name.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class MagEncodeTest : public MagStripeTest, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(MagEncodeTest, ShowsTheOutcomeAndSendsOnlyWhatItMay) {
    const EncodeCase& c = GetParam();
    InstallModel(model::kQ56);
    // The fault and the busy state are set after the install, because they act on the printer just
    // installed. One wrong read is enough here: the button makes one attempt, unlike a batch card,
    // which is encoded a second time after a failure.
    if (c.wrongTrack) WrongReads(c.wrongTrack, 1);
    if (c.busy) MakeBusy();
    SetTracks(c.ticked, c.texts);
    const PageOutcome out = page.OnBtnEncodeTracks();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.box);
    EXPECT_EQ(out.messages, (std::vector<OutcomeMessage>{{ui.boxes[0].caption, c.box}}));
    // A refusal is a cancelled operation with the text of its box; the tracks read back are
    // the outcome's, by track number.
    if (!c.sends) {
        EXPECT_EQ(out.result, kErrCancelled);
        EXPECT_EQ(out.resultText, c.box);
        EXPECT_EQ(out.Find("tracks"), nullptr);
    } else {
        // A read-back mismatch is reported after the write, so the outcome still lists the tracks
        // that were read, the wrong one included.
        EXPECT_EQ(out.result, c.wrongTrack ? status::kMagEncodeFailed : kOk);
        const OutcomeValue* tracks = out.Find("tracks");
        ASSERT_NE(tracks, nullptr);
        for (size_t t = 0; t < 3; ++t) {
            const OutcomeValue read = Field(*tracks, std::to_string(t + 1));
            EXPECT_EQ(read.IsNull(), !c.ticked[t]) << t;
            if (c.ticked[t]) {
                EXPECT_EQ(read, OutcomeValue(ui.fields[kMagTrackBoxes[t].readId])) << t;
            }
        }
    }
    const std::vector<std::string> frames = Frames();
    // The data goes out as one Xci; frame for each ticked track, and a single Rxc covers them
    // together: Track2OnlyMatches gives one of each, three ticked tracks give three and one. A
    // refusal gives none.
    EXPECT_EQ(CountStartingWith(frames, "Xci;"),
              c.sends ? size_t(std::count(c.ticked.begin(), c.ticked.end(), true)) : 0u);
    EXPECT_EQ(Count(frames, "Rxc"), c.sends ? 1u : 0u);
    // The read-back boxes are emptied first, then show each ticked track.
    for (size_t t = 0; t < 3; ++t) {
        // The lookup must succeed even after a refusal: the page has to have set the box, to an
        // empty text, before it refused. Without that, data of an earlier read would stay in view.
        auto it = ui.fields.find(kMagTrackBoxes[t].readId);
        ASSERT_NE(it, ui.fields.end());
        if (!c.sends || !c.ticked[t]) {
            EXPECT_EQ(it->second, L"");
        } else if (static_cast<int>(t) + 1 == c.wrongTrack) {
            EXPECT_NE(it->second, ToWide(c.texts[t]));
        } else {
            EXPECT_EQ(it->second, ToWide(c.texts[t]));
        }
    }
    EXPECT_FALSE(page.IsWorkerRunning());
    if (!ui.enabled.empty()) {
        EXPECT_EQ(ui.enabled.back(), true);
    }
}

// One case fails after writing (Track3ReadsBackDifferent) and three are refused before it, for an
// empty ticked track, no tick at all and a busy printer. NoTrackTicked fills in the texts so that
// the missing ticks are the sole cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, MagEncodeTest,
    ::testing::Values(
        EncodeCase{
            "AllTracksMatch", {true, true, true}, {kT1, kT2, kT3}, 0, false, L"Encode tracks successfully.", true},
        EncodeCase{
            "Track2OnlyMatches", {false, true, false}, {"", kT2, ""}, 0, false, L"Encode tracks successfully.", true},
        EncodeCase{"Track3ReadsBackDifferent",
                   {true, true, true},
                   {kT1, kT2, kT3},
                   3,
                   false,
                   L"Encoding magnetic stripe fail!",
                   true},
        EncodeCase{
            "Track2TickedButEmpty", {true, true, false}, {kT1, "", ""}, 0, false, L"Please input track 2 data.", false},
        EncodeCase{"NoTrackTicked",
                   {false, false, false},
                   {kT1, kT2, kT3},
                   0,
                   false,
                   L"Please select tracks for encoding.",
                   false},
        EncodeCase{"BusyPrinter", {true, false, false}, {kT1, "", ""}, 0, true, L"Printer is busy.", false}));

// The rules of the window's track boxes, applied by the page to the data as given: a refusal
// names the track and the character or the limit, and nothing reaches the printer; accepted
// data is encoded as the box would hold it.
TEST_F(MagStripeTest, EncodeChecksEachTrackByTheRulesOfItsBox) {
    for (const test::TrackRuleCase& c : test::TrackRuleCases()) {
        SCOPED_TRACE(c.name);
        const size_t t = static_cast<size_t>(c.track - 1);
        // The rule is checked by itself first and then through the button, so a mismatch shows
        // whether the rule or the page is the cause. accepted is also compared for refused input:
        // the check hands back a text even when it refuses.
        const MagTrackCheck check = CheckMagTrack(kMagTrackBoxes[t].rule, c.input);
        EXPECT_EQ(check.text, c.accepted);
        EXPECT_EQ(check.Ok(), c.message.empty());

        // A fresh printer for each case: without it the frames and the card of the previous case
        // would still be there, and the checks for no frames and for the card's tracks would look
        // at old data.
        InstallModel(model::kQ56);
        ui.boxes.clear();
        page.m_data.track = {false, false, false};
        page.m_data.track[t] = true;
        page.m_data.text[t] = c.input;
        const PageOutcome out = page.OnBtnEncodeTracks();
        if (!c.message.empty()) {
            EXPECT_TRUE(out.refused);
            EXPECT_EQ(out.result, kErrInvalidParameter);
            EXPECT_EQ(out.resultText, c.message);
            EXPECT_EQ(out.messages, (std::vector<OutcomeMessage>{{L"Error", c.message}}));
            EXPECT_TRUE(Frames().empty());
            continue;
        }
        EXPECT_EQ(out.result, kOk);
        EXPECT_EQ(ui.BoxTexts(), std::vector<std::wstring>{L"Encode tracks successfully."});
        const SimState state = printer->Snapshot();
        // The card stays in the printer after an encode, so its tracks can be compared directly.
        // They hold the accepted text, which need not be the input as it was given.
        ASSERT_TRUE(state.cardInside.has_value());
        EXPECT_EQ(Utf8ToWide(state.cardInside->tracks[t]), c.accepted);
    }
}

// An empty ticked track is named; the first empty one counts.
TEST_F(MagStripeTest, EncodeNamesTheEmptyTrack) {
    InstallModel(model::kQ56);
    SetTracks({true, true, true}, {kT1, kT2, ""});
    const PageOutcome out = page.OnBtnEncodeTracks();
    EXPECT_EQ(out.resultText, L"Please input track 3 data.");
    EXPECT_EQ(out.result, kErrCancelled);
    EXPECT_TRUE(Frames().empty());
    // The translated text names the track too.
    page.LoadPageLanguage(kLanguageChineseTraditional);
    SetTracks({false, true, false}, {"", "", ""});
    EXPECT_EQ(page.OnBtnEncodeTracks().resultText, L"請輸入磁軌 2 的資料。");
}

TEST_F(MagStripeTest, EncodeSendsNothingWhenATickedTrackIsEmpty) {
    InstallModel(model::kQ56);
    SetTracks({true, true, false}, {kT1, "", ""});
    page.OnBtnEncodeTracks();
    EXPECT_TRUE(Frames().empty());
}

// A stop before the write sends nothing; between the write and the read-back it skips the
// read (the card stays written); once the read has begun the encode runs to its end. Every
// task it opened is closed, and its journal is gone.
TEST_F(MagStripeTest, EncodeStopsBeforeATaskOpens) {
    const struct {
        const char* name;
        const char* after;  // the stop comes once the printer has taken this frame ("": before)
        Result result;
        size_t tasks;  // tasks opened
    } cases[] = {
        {"before the write", "", kErrCancelled, 0},
        {"during the write", "Rxc", kErrCancelled, 1},
        {"during the read", "Rdc", kOk, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallModel(model::kQ56);
        ui.boxes.clear();
        SetTracks({true, true, false}, {kT1, kT2, ""});
        // The listener runs when the printer has taken a frame, in the middle of the page's call,
        // so the stop lands at an exact point of the sequence without a timed wait.
        printer->SetListeners(
            [&](const SimFrameRecord& frame) {
                if (frame.text == c.after) page.RequestStop();
            },
            nullptr, nullptr);
        if (!*c.after) page.RequestStop();
        const PageOutcome out = page.OnBtnEncodeTracks();
        EXPECT_EQ(out.result, c.result);
        const SimState state = printer->Snapshot();
        // The write opens one task and the read-back a second. A stop during the write therefore
        // leaves 1, and a stop during the read comes too late and leaves 2, with the result kOk.
        // The checks below require that no stop leaves a task open and that there is one Rk frame
        // for each task.
        EXPECT_EQ(state.tasks.size(), c.tasks);
        for (const auto& [number, task] : state.tasks) EXPECT_TRUE(task.ended) << number;
        EXPECT_EQ(Count(Frames(), "Rk"), c.tasks);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_STATE_HOME")) /
                                             "Halvex/pending/SIM00001.json"));
        EXPECT_FALSE(page.StopRequested());  // the next job starts afresh
    }
}

TEST_F(MagStripeTest, EncodeWithoutAPrinterSaysNotConnected) {
    SetTracks({true, false, false}, {kT1, "", ""});
    const PageOutcome out = page.OnBtnEncodeTracks();
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::wstring>{L"Printer is not connected!"});
    EXPECT_FALSE(out.connected);
    EXPECT_EQ(out.resultText, L"Printer is not connected!");
}

TEST_F(MagStripeTest, EncodeAtLowCoercivityOnAHighCoercivityCardFails) {
    InstallModel(model::kQ56);
    page.m_data.coercivity = kMagLowCo;
    SetTracks({true, false, false}, {kT1, "", ""});
    const PageOutcome out = page.OnBtnEncodeTracks();
    EXPECT_EQ(Count(Frames(), "Scc;d"), 1u);
    EXPECT_NE(out.result, kOk);
    EXPECT_TRUE(out.connected);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, L"Error");
}

TEST_F(MagStripeTest, ReadShowsTheTicketTracksOfAnEncodedCard) {
    InstallModel(model::kQ56);
    SetTracks({true, true, true}, {kT1, kT2, kT3});
    page.OnBtnEncodeTracks();
    ui.boxes.clear();
    // The encode above leaves its card inside for the read. Clearing the log here keeps the
    // encode's own read-back out of the counts below.
    printer->ClearLog();

    // Track 2 is on the card but not ticked: its box has to be empty and its Dcz frame must not be
    // sent, so the page asks for the ticked tracks one by one.
    page.m_data.track = {true, false, true};
    page.OnBtnReadTracks();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.fields[5003], ToWide(kT1));
    EXPECT_EQ(ui.fields[5006], L"");
    EXPECT_EQ(ui.fields[5009], ToWide(kT3));
    const std::vector<std::string> frames = Frames();
    EXPECT_EQ(Count(frames, "Dcz;1"), 1u);
    EXPECT_EQ(Count(frames, "Dcz;2"), 0u);
    EXPECT_EQ(Count(frames, "Dcz;3"), 1u);
}

TEST_F(MagStripeTest, ReadRefusalsAndABlankCard) {
    InstallModel(model::kQ56);
    page.m_data.track = {false, false, false};
    page.OnBtnReadTracks();
    page.m_data.track = {true, true, true};
    MakeBusy();
    page.OnBtnReadTracks();
    EXPECT_EQ(CountStartingWith(Frames(), "Rdc"), 0u);
    // Removing the activities frees the printer at once, without running the clock past the busy
    // time. No card was encoded, so the third read ends with the blank message.
    printer->Edit([](SimState& s) { s.activities.clear(); });
    page.OnBtnReadTracks();
    EXPECT_EQ(ui.BoxTexts(), (std::vector<std::wstring>{L"Please select tracks for reading.", L"Printer is busy.",
                                                        L"Magstripe is blank."}));
}

TEST_F(MagStripeTest, EjectSendsTheMoveAndPollsUntilTheCardIsOut) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.cardInside = true;
    Install(s);
    test::ScopedEnv debug("HALVEX_DEBUG", "1");
    ::testing::internal::CaptureStderr();
    page.OnBtnEjectCard();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ui.boxes.empty());
    const std::vector<std::string> frames = Frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0], "Dzt");  // the busy check
    EXPECT_EQ(frames[1], "DKd;1");
    EXPECT_EQ(Count(frames, "DKd;1"), 1u);
    EXPECT_EQ(printer->Snapshot().output.size(), 1u);
    EXPECT_NE(trace.find("OnBtnEncodeTracks(), IsBusy(1),\n"), std::string::npos);
    // The printer is asked every 300 ms while the card moves.
    const std::vector<SimFrameRecord> records = printer->Frames();
    // Frames 0 to 2 are the busy check, the move and the first poll, so the steady interval is
    // measured from frame 3 back to frame 2. The virtual clock makes it exactly 300.
    for (size_t i = 3; i < records.size(); ++i) EXPECT_EQ(records[i].time - records[i - 1].time, 300u);
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

TEST_F(MagStripeTest, EjectRefusesABusyPrinter) {
    InstallModel(model::kQ56);
    MakeBusy();
    page.OnBtnEjectCard();
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::wstring>{L"Printer is busy."});
    EXPECT_EQ(Count(Frames(), "DKd;1"), 0u);
}

// --- Controls -------------------------------------------------------------------------------

TEST_F(MagStripeTest, ControlStatesOfTheModes) {
    // at throws for an id the page left out, so a missing control fails the test instead of
    // counting as disabled.
    auto enabled = [](const std::map<int, MagControlState>& s, std::vector<int> ids) {
        std::vector<bool> out;
        for (int id : ids) out.push_back(s.at(id).enabled);
        return out;
    };
    const std::vector<int> ids = {5001, 5002, 5010, 5011, 5012, 5013, 5014, 5015, 5016, 5017, 5018};

    // Normal mode, idle; and while an encode runs the list and the check box stay usable.
    auto idle = page.ControlStates(true);
    EXPECT_EQ(enabled(idle, ids), (std::vector<bool>{1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(idle.at(5001).visible);
    EXPECT_FALSE(idle.at(5014).visible);
    EXPECT_FALSE(idle.at(kMagResultBoxId).visible);
    EXPECT_TRUE(idle.at(kMagBatchCheckId).visible);
    EXPECT_EQ(enabled(page.ControlStates(false), ids), (std::vector<bool>{0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}));

    // Batch mode: the check box switches with enable = not batch mode.
    page.m_data.batchMode = true;
    page.OnCheckBatchTest();
    EXPECT_EQ(ui.enabled.back(), false);
    auto batch = page.ControlStates(false);
    EXPECT_EQ(enabled(batch, ids), (std::vector<bool>{0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1}));
    EXPECT_FALSE(batch.at(5001).visible);
    EXPECT_FALSE(batch.at(5009).visible);
    for (int id : {5014, 5015, 5017, 5018, kMagResultBoxId, kMagProgressId}) EXPECT_TRUE(batch.at(id).visible) << id;
}

TEST_F(MagStripeTest, WhileTheBatchRunsOnlyStopIsUsable) {
    InstallModel(model::kQ56);
    page.m_data.batchMode = true;
    page.m_data.batchCount = 3;
    std::map<int, MagControlState> during;
    // OnBtnStart returns after the batch has ended, so the running state can be observed just from
    // inside it. The snapshot is taken when the first of three cards is done, with two still to
    // come.
    ui.onProgress = [&](int value) {
        if (value == 1) during = page.ControlStates(false);
    };
    page.OnBtnStart();
    // Without this the loop would pass on an empty map if the hook had not run.
    ASSERT_FALSE(during.empty());
    for (const auto& [id, state] : during)
        if (id >= 5001 && id <= 5018) {
            EXPECT_EQ(state.enabled, id == kMagStopId) << id;
        }
    EXPECT_FALSE(page.BatchRunning());
    EXPECT_TRUE(page.ControlStates(true).at(kMagStartId).enabled);
}

// --- Batch test -----------------------------------------------------------------------------

struct BatchCase {
    const char* name;
    int model;
    int count;
    // Before card k, the tracks that will read back wrong and how many times: 2 reads fail
    // the first encode (a W2 card), 4 fail both (an NG card).
    std::map<int, std::vector<std::pair<int, int>>> wrongBefore;
    int stopAfter;  // Stop after this card (0: never)
    // Cards that pass at the first encode, at the second, and at neither. Their sum is cardsDone:
    // 1 + 0 + 5 = 6 when five failures end a batch of 50.
    int w1, w2, ng;
    int cardsDone;
    const wchar_t* summary;
    bool pass;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class MagBatchTest : public MagStripeTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(MagBatchTest, CountsJudgesAndMovesTheCards) {
    const BatchCase& c = GetParam();
    InstallModel(c.model);
    // done is the number of cards finished, so the faults for card done + 1 are placed just before
    // that card. The page must report 0 before the first card, or the case with a fault at key 1
    // would not get it.
    ui.onProgress = [&](int done) {
        auto it = c.wrongBefore.find(done + 1);
        if (it != c.wrongBefore.end())
            for (auto [track, reads] : it->second) WrongReads(track, reads);
        // The first half of the condition matters: with stopAfter 0, the report of 0 cards done
        // would otherwise stop a batch meant to run on.
        if (c.stopAfter && done == c.stopAfter) page.OnBtnStop();
    };
    page.m_data.batchCount = c.count;
    const PageOutcome out = page.OnBtnStart();

    // Judged: the verdict's result (a stopped batch did not run its course, whatever its
    // verdict), and the figures it was judged on.
    EXPECT_EQ(out.result, c.stopAfter ? kErrCancelled : c.pass ? kOk : status::kMagEncodeFailed);
    // A stop outweighs the verdict in the result but not here: StopAfter10Of50DividesBy10 ends
    // with kErrCancelled while its verdict still says FAIL.
    EXPECT_EQ(out.Text("verdict"), c.pass ? L"PASS" : L"FAIL");
    EXPECT_EQ(out.Number("w1", -1), c.w1);
    EXPECT_EQ(out.Number("w2", -1), c.w2);
    EXPECT_EQ(out.Number("ng", -1), c.ng);
    // The rates divide by the cards asked for, or by those done when Stop ended the batch.
    const int divisor = c.stopAfter ? c.stopAfter : c.count;
    // A batch ended by five failures still divides by the cards asked for: one W1 card of 50 gives
    // OK1 = 2.0%, although 6 cards were done. Ten of 50 ended by Stop divide by 10, so 9 W1 cards
    // give 90.0%.
    EXPECT_EQ(out.Number("cards_counted", -1), divisor);
    EXPECT_EQ(*out.Find("stopped"), OutcomeValue(c.stopAfter != 0));
    // The expected rate is divided in 32 bits on purpose, because the same quotient in double
    // precision would compare unequal for a rate such as 19 / 20.
    EXPECT_EQ(*out.Find("ok1"), OutcomeValue(static_cast<float>(c.w1) / static_cast<float>(divisor)));
    EXPECT_EQ(Cards(out).size(), static_cast<size_t>(c.cardsDone));
    EXPECT_EQ(page.m_ResultBlock.mag[kMagHighCo].pass, c.pass);
    const std::wstring text = ui.ResultText();
    EXPECT_NE(text.find(std::wstring(L"Test magnetic stripe card => ") + (c.pass ? L"O" : L"X") + c.summary),
              std::wstring::npos)
        << ToNarrow(text);
    EXPECT_EQ(ui.results.back().first, c.summary);
    // A stopped batch says so on the line before its verdict.
    const std::wstring stopped = L"Batch test stopped after " + std::to_wstring(c.stopAfter) + L" of " +
                                 std::to_wstring(c.count) + L" cards.\nTest magnetic stripe card => ";
    // For a batch that was not stopped, the text built above says "after 0 of" and must be absent,
    // so the check works in both directions.
    EXPECT_EQ(text.find(stopped) != std::wstring::npos, c.stopAfter != 0) << ToNarrow(text);

    // Encodes: one per W1 card, two per W2 or NG card.
    const std::vector<std::string> frames = Frames();
    // Worked for Of50_48W1_2W2_Passes: 48 + 2 * (2 + 0) = 52 encodes for 50 cards.
    EXPECT_EQ(Count(frames, "Rxc"), static_cast<size_t>(c.w1 + 2 * (c.w2 + c.ng)));
    const SimState state = printer->Snapshot();
    // Among the cases these are Q56M and Q51. The same card serves the whole batch, so the number
    // of moves and the prompt do not follow the number of cards asked for: four rounds on the Q56M
    // still end in one eject.
    if (MagStripePage::TestsOneCard(c.model)) {
        // One card tested over and over, ejected once at the end.
        EXPECT_EQ(Count(frames, "DKd;1"), 1u);
        EXPECT_EQ(CountStartingWith(frames, "DKd;7"), 0u);
        EXPECT_EQ(state.output.size(), 1u);
        EXPECT_EQ(ui.boxes.at(0).text, L"Please put one Hi-Co card.");
    } else {
        // Passed cards are ejected, failed ones go to the reject box where there is one.
        EXPECT_EQ(Count(frames, "DKd;7"), static_cast<size_t>(c.ng));
        // No card may be lost or counted twice: with five failures after one pass, 1 in the output
        // and 5 rejected make the 6 done.
        EXPECT_EQ(state.output.size() + state.rejected.size(), static_cast<size_t>(c.cardsDone));
        EXPECT_EQ(ui.boxes.at(0).text, L"Please put " + std::to_wstring(c.count) + L" Hi-Co cards.");
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.progress.back(), std::make_pair(c.cardsDone, c.count));
}

// Two wrong reads are used up by one W2 card and four by one NG card. The 16 placed before card 2
// therefore fail cards 2 to 5, card 6 passes and breaks the run, and the next 16 fail cards 7 to
// 10: 8 NG and no early end. The 1000 of FiveNgInARowEndTheBatch are more than the remaining 49
// cards could use, so it is the run of failures that ends that batch, at card 6.
INSTANTIATE_TEST_SUITE_P(Cases, MagBatchTest,
                         ::testing::Values(BatchCase{"Of50_48W1_2W2_Passes",
                                                     model::kQ56,
                                                     50,
                                                     {{3, {{1, 2}}}, {41, {{3, 2}}}},
                                                     0,
                                                     48,
                                                     2,
                                                     0,
                                                     50,
                                                     L" [W1 = 48, W2 = 2, NG = 0] [OK1 = 96.0%, OK2 = 100.0%]",
                                                     true},
                                           BatchCase{"Of50_47W1_3W2_Fails",
                                                     model::kQ56,
                                                     50,
                                                     {{1, {{2, 2}}}, {20, {{1, 2}}}, {50, {{3, 2}}}},
                                                     0,
                                                     47,
                                                     3,
                                                     0,
                                                     50,
                                                     L" [W1 = 47, W2 = 3, NG = 0] [OK1 = 94.0%, OK2 = 100.0%]",
                                                     false},
                                           // 19 / 20 is 0.95 exactly, but its 32-bit value lies just below the limit.
                                           BatchCase{"Of20_19W1_1W2_Fails",
                                                     model::kQ56,
                                                     20,
                                                     {{7, {{2, 2}}}},
                                                     0,
                                                     19,
                                                     1,
                                                     0,
                                                     20,
                                                     L" [W1 = 19, W2 = 1, NG = 0] [OK1 = 95.0%, OK2 = 100.0%]",
                                                     false},
                                           BatchCase{"FiveNgInARowEndTheBatch",
                                                     model::kQ56,
                                                     50,
                                                     {{2, {{1, 1000}}}},
                                                     0,
                                                     1,
                                                     0,
                                                     5,
                                                     6,
                                                     L" [W1 = 1, W2 = 0, NG = 5] [OK1 = 2.0%, OK2 = 2.0%]",
                                                     false},
                                           BatchCase{"AnNgRunBrokenByAPassGoesOn",
                                                     model::kQ56,
                                                     10,
                                                     {{2, {{1, 16}}}, {7, {{1, 16}}}},
                                                     0,
                                                     2,
                                                     0,
                                                     8,
                                                     10,
                                                     L" [W1 = 2, W2 = 0, NG = 8] [OK1 = 20.0%, OK2 = 20.0%]",
                                                     false},
                                           BatchCase{"StopAfter10Of50DividesBy10",
                                                     model::kQ56,
                                                     50,
                                                     {{4, {{2, 2}}}},
                                                     10,
                                                     9,
                                                     1,
                                                     0,
                                                     10,
                                                     L" [W1 = 9, W2 = 1, NG = 0] [OK1 = 90.0%, OK2 = 100.0%]",
                                                     false},
                                           BatchCase{"Q56MReencodesOneCard",
                                                     model::kQ56M,
                                                     4,
                                                     {{2, {{1, 2}}}},
                                                     0,
                                                     3,
                                                     1,
                                                     0,
                                                     4,
                                                     L" [W1 = 3, W2 = 1, NG = 0] [OK1 = 75.0%, OK2 = 100.0%]",
                                                     false},
                                           BatchCase{"Q51OneCardAllPass",
                                                     model::kQ51,
                                                     3,
                                                     {},
                                                     0,
                                                     3,
                                                     0,
                                                     0,
                                                     3,
                                                     L" [W1 = 3, W2 = 0, NG = 0] [OK1 = 100.0%, OK2 = 100.0%]",
                                                     true}));

TEST_F(MagStripeTest, BatchCardsCarryTheGeneratedDataOfTheSeed) {
    InstallModel(model::kQ56);
    page.m_nextSeed = 12345;
    page.m_data.batchCount = 3;
    const PageOutcome out = page.OnBtnStart();
    EXPECT_EQ(out.Number("seed"), 12345);
    // The test replays the page's generator: the same seed and one GenerateMagTestData call for
    // each card, in the order the cards came out. An extra draw in the page's batch would shift
    // the data of the cards after it. The standard fixes the sequence of std::mt19937, so the
    // comparison does not depend on the platform.
    std::mt19937 rng(12345);
    const SimState state = printer->Snapshot();
    ASSERT_EQ(state.output.size(), 3u);
    for (const SimCard& card : state.output) {
        const MagTestData data = GenerateMagTestData(rng);
        EXPECT_EQ(data.track[0].size(), 76u);
        EXPECT_EQ(data.track[1].size(), 37u);
        EXPECT_EQ(data.track[2].size(), 104u);
        EXPECT_EQ(data.track[0].find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
        EXPECT_EQ(data.track[2].find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(card.tracks, data.track);
    }
    EXPECT_NE(ui.ResultText().find(L"Test data seed: 12345\n"), std::wstring::npos);
}

// The argument is a bit mask with track 1 in the lowest bit: 2 is binary 10 and marks T2, 5 is
// binary 101 and marks T1 and T3. 0xFF has the bits of the three tracks set, yet has to give no
// marks, so it is a special value and not a mask.
TEST_F(MagStripeTest, FailureMarksNameTheTracks) {
    EXPECT_EQ(MagStripePage::FailureMarks(0), L"");
    EXPECT_EQ(MagStripePage::FailureMarks(0xFF), L"");
    EXPECT_EQ(MagStripePage::FailureMarks(2), L" => T2(x)");
    EXPECT_EQ(MagStripePage::FailureMarks(5), L" => T1(x) T3(x)");
}

TEST_F(MagStripeTest, NgCardLineShowsTheMarksOfBothAttempts) {
    InstallModel(model::kQ56);
    // Two wrong reads for each of the two encodes, so both attempts fail on track 2 and its mark
    // shows up twice in the line.
    WrongReads(2, 4);
    page.m_data.batchCount = 1;
    const PageOutcome out = page.OnBtnStart();
    EXPECT_NE(ui.ResultText().find(L"[01]  => T2(x) => T2(x) => X ("), std::wstring::npos) << ToNarrow(ui.ResultText());
    EXPECT_EQ(
        Cards(out),
        (OutcomeValue::List{OutcomeValue::Record{
            {"card", 1}, {"result", status::kMagEncodeFailed}, {"grade", L"NG"}, {"marks", L" => T2(x) => T2(x)"}}}));
}

TEST_F(MagStripeTest, CancelledPromptEndsWithoutALog) {
    InstallModel(model::kQ56);
    // The first box of a batch is the prompt for cards, so this answer ends the run before a card
    // is encoded. The verdict is then FAIL, although the result is kErrCancelled.
    ui.answers = {MsgAnswer::kCancel};
    const PageOutcome out = page.OnBtnStart();
    EXPECT_EQ(out.result, kErrCancelled);
    EXPECT_EQ(out.Text("verdict"), L"FAIL");
    EXPECT_EQ(out.Text("service_log"), L"");
    EXPECT_EQ(Count(Frames(), "Rxc"), 0u);
    const std::vector<std::string> files = test::FilesIn(logs.Path());
    EXPECT_TRUE(std::none_of(files.begin(), files.end(),
                             [](const std::string& f) { return f.rfind("HalvexFixTool-", 0) == 0; }));
    EXPECT_FALSE(page.BatchRunning());
}

TEST_F(MagStripeTest, StartWithoutAPrinterSaysNotConnected) {
    const PageOutcome out = page.OnBtnStart();
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::wstring>{L"Printer is not connected!"});
    EXPECT_FALSE(out.connected);
    EXPECT_TRUE(out.values.empty());
    EXPECT_TRUE(ui.enabled.empty());
}

// A language table whose translations hold printf conversions and run past 1024 characters:
// each shows as text, the card count fills the first placeholder and nothing else, no
// argument is read, and the page cuts nothing (the table keeps 1023 characters of an entry).
TEST_F(MagStripeTest, HostileTranslationsShowAsText) {
    // The entry for the prompt is 13 characters of conversions and spaces followed by 1100 x,
    // longer than the table keeps, so the expected texts below can show where it is cut.
    const std::string table = "[FACTORY_TOOL]\r\nPlease put %d Hi-Co cards.=%s %n %ls %d " + std::string(1100, 'x') +
                              "\r\nHi-Co=%n%s%ls\r\nTest data seed:=" + std::string(1100, 'y') + "\r\n";
    ASSERT_TRUE(page.m_LangTable.LoadFromBytes({reinterpret_cast<const uint8_t*>(table.data()), table.size()}));
    ASSERT_TRUE(page.m_LangTable.SetSection(L"FACTORY_TOOL"));
    InstallModel(model::kQ56);

    // 1000 cards: the prompt grows past the table's 1023 characters.
    page.m_data.batchCount = 1000;
    ui.answers = {MsgAnswer::kCancel};
    PageOutcome out = page.OnBtnStart();
    // The table keeps 1023 characters, 13 of them before the x part, which leaves 1010. Filling %s
    // with 1000 adds two characters, so the prompt has 1025 and would not fit a buffer of 1024.
    // The later %d stays as text because the count is used once.
    const std::wstring prompt = L"1000 %n %ls %d " + std::wstring(1023 - 13, L'x');
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::wstring>{prompt});
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0].text, prompt);

    // A batch that runs: the coercivity and seed lines carry their translations whole.
    ui.boxes.clear();
    page.m_data.batchCount = 1;
    out = page.OnBtnStart();
    EXPECT_EQ(out.result, kOk);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::wstring>{L"1 %n %ls %d " + std::wstring(1023 - 13, L'x')});
    ASSERT_GE(ui.results.size(), 2u);
    EXPECT_EQ(ui.results[0].first, L"[%n%s%ls] ++++++++++++++++++\n");
    EXPECT_EQ(ui.results[1].first, std::wstring(1023, L'y') + L" 7\n");
    const std::string log = test::ReadFile(ServiceLog(out));
    EXPECT_NE(log.find(std::string(1023, 'y') + " 7\n"), std::string::npos);
}

// A card jam: the printer is recovered (card out, error cleared) before the answer counts.
struct ErrorCase {
    const char* name;
    MsgAnswer answer;
    Result result;  // the verdict of a batch that went on, or the card error that ended it
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class MagBatchErrorTest : public MagStripeTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(MagBatchErrorTest, RecoversBeforeActingOnTheAnswer) {
    const ErrorCase& c = GetParam();
    SimScenario s = SimScenario::ForModel(model::kQ56);
    SimFault jam;
    jam.type = SimFaultType::CardJam;
    jam.card = 2;
    jam.status = 0x10;
    s.faults.push_back(jam);
    Install(s);
    // Answers are taken in order: the first goes to the prompt for cards, the second to the error
    // box that card 2 brings up.
    ui.answers = {MsgAnswer::kOk, c.answer};
    page.m_data.batchCount = 3;
    const PageOutcome out = page.OnBtnStart();
    EXPECT_EQ(out.result, c.result);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].caption, L"Error");
    EXPECT_EQ(ui.boxes[1].buttons, MsgButtons::kRetryCancel);
    EXPECT_EQ(ui.boxes[1].text, page.m_FactoryFn.GetAlertText(kStatusBase + 0x10));
    // The recovery: position asked, the jammed card cleared.
    const std::vector<std::string> frames = Frames();
    // Lower bounds, so the test does not fix how often the recovery asks. The counts must not be
    // zero for either answer, because the recovery also runs when the user cancels.
    EXPECT_GE(Count(frames, "Dkw"), 1u);
    EXPECT_GE(Count(frames, "Rjx;c"), 1u);
    const std::string log = test::ReadFile(ServiceLog(out));
    if (c.answer == MsgAnswer::kRetry) {
        // After Retry the jammed card is tested again under its own number: three W1 cards for a
        // batch of three, and line [02] ends in O.
        EXPECT_EQ(out.Number("w1"), 3);
        EXPECT_NE(log.find("[02]  => O\n"), std::string::npos) << log;
    } else {
        // The card that ended the batch is its last row; nothing was judged.
        const OutcomeValue::List cards = Cards(out);
        // Row 1 is the good card, row 2 the jammed one with grade error. cards_counted stays 0
        // since no rate was worked out, although one card passed. kStatusBase + 0x10 is the
        // 0x00010010 of the log line.
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_EQ(Field(cards[1], "grade"), OutcomeValue(L"error"));
        EXPECT_EQ(Field(cards[1], "result"), OutcomeValue(kStatusBase + 0x10));
        EXPECT_EQ(out.Number("cards_counted", -1), 0);
        EXPECT_NE(log.find("[02] => X (Error = 0x00010010)\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Test magnetic stripe card"), std::string::npos);
        EXPECT_NE(log.find("== End "), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, MagBatchErrorTest,
                         ::testing::Values(ErrorCase{"Retry", MsgAnswer::kRetry, kOk},
                                           ErrorCase{"Cancel", MsgAnswer::kCancel, kStatusBase + 0x10}));

// The service log of a Lo-Co run followed by a Hi-Co run on the same printer, line by line.
TEST_F(MagStripeTest, ServiceLogOfALoCoAndAHiCoRun) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.highCoercivityCards = false;
    Install(s);
    ui.onProgress = [&](int done) {
        // The hook serves both runs, so it tests the coercivity: the two wrong reads fall on card
        // 2 of the Lo-Co run, and that card becomes W2.
        if (done == 1 && page.m_data.coercivity == kMagLowCo) WrongReads(1, 2);
    };
    page.m_data.batchCount = 3;
    page.m_data.coercivity = kMagLowCo;
    page.OnBtnStart();
    page.m_data.coercivity = kMagHighCo;
    const PageOutcome out = page.OnBtnStart();
    EXPECT_EQ(ServiceLog(out), (logs.Path() / "HalvexFixTool-SIM00001.log").string());

    // Times are masked before the comparison, so the reference file must hold the same masks. A
    // change to the wording or order of the log lines means a change to that file.
    const std::string actual = test::MaskTimes(test::ReadFile(ServiceLog(out)));
    const std::string expected =
        test::ReadFile(std::string(HALVEX_TEST_SOURCE_DIR) + "/tests/pages/data/mag_batch_service.log");
    std::istringstream a(actual), e(expected);
    std::string lineA, lineE;
    int line = 0;
    while (true) {
        bool moreA = static_cast<bool>(std::getline(a, lineA));
        bool moreE = static_cast<bool>(std::getline(e, lineE));
        ++line;
        if (!moreA && !moreE) break;
        EXPECT_EQ(lineA, lineE) << "line " << line;
        if (!moreA || !moreE) break;
    }
}

TEST_F(MagStripeTest, KeptLoCoFiguresBelongToTheirPrinter) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.highCoercivityCards = false;
    Install(s);
    page.m_data.batchCount = 2;
    page.m_data.coercivity = kMagLowCo;
    page.OnBtnStart();
    EXPECT_EQ(page.m_ResultBlock.mag[kMagLowCo].w1, 2);

    // Copied from the first scenario with a new serial, so model and cards are the same and the
    // serial alone makes it another printer.
    SimScenario other = s;
    other.serial = "SIM00099";
    Install(other);
    page.m_data.coercivity = kMagHighCo;
    const PageOutcome out = page.OnBtnStart();
    EXPECT_EQ(page.m_ResultBlock.printerSerial, L"SIM00099");
    // The test did not call ForgetRunStats in between; the figures went because the serial
    // changed. Keeping them would put one printer's Lo-Co result in another printer's log.
    EXPECT_EQ(page.m_ResultBlock.mag[kMagLowCo].w1, 0);
    const std::string log = test::ReadFile(ServiceLog(out));
    EXPECT_NE(log.find("[Lo-Co] W1 = 0, W2 = 0, NG = 0. [OK1 = 0.0%, OK2 = 0.0%]\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace halvex
