// The fault matrix: every operation of the tool against every way the printer simulator daemon
// can misbehave, through the real discovery and the real device I/O on its pseudo-terminals.
// Each cell must end within its bound with a failure and a message that says something, show
// no value the printer did not give for that row, and leave the tool able to run the same
// operation on a healthy printer right after. The tool's waits run on the virtual clock; only
// the transport's read time-out is real, and short.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "models/models.h"
#include "pages/calibrate_page.h"
#include "pages/mag_stripe.h"
#include "pages/module_page.h"
#include "pages/printer_commands.h"
#include "pages/printer_info.h"
#include "platform/clock.h"
#include "platform/enumerator.h"
#include "platform/smartcard.h"
#include "platform/text.h"
#include "protocol/hlx_cmd.h"
#include "protocol/status_catalogue.h"
#include "service/print_head_table.h"
#include "sim/daemon_process.h"
#include "support/fake_page_ui.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::DaemonProcess;
using test::EnvironmentScope;
using test::FakePageUi;

// The transport's real read time-out in the matrix (the tool's own is 5 s); a late answer
// comes after it, but before the next exchange has finished waiting for stale input.
constexpr uint32_t kReadTimeoutMs = 250;
constexpr uint32_t kLateMs = 400;
// Busy times of the simulated printer shrink by this factor, so that a healthy printer
// is never busy for long in real time while the tool polls on the virtual clock.
constexpr const char* kSpeed = "5000";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The frame texts of a daemon frame log, in order ("1234 Dxh -> G250" gives "Dxh").
std::vector<std::string> FrameTexts(const std::string& log) {
    std::vector<std::string> frames;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        size_t space = line.find(' ');
        size_t arrow = line.find(" -> ");
        if (space == std::string::npos || arrow == std::string::npos || line[space + 1] == ' ') continue;
        frames.push_back(line.substr(space + 1, arrow - space - 1));
    }
    return frames;
}


bool SentAny(const std::vector<std::string>& frames, const std::string& prefix) {
    for (const std::string& f : frames)
        if (f == prefix || f.rfind(prefix + ";", 0) == 0) return true;
    return false;
}

// The contact-station reader for the matrix: the card answers when the printer's last card
// move into the contact station was carried out with the station offset inside a window. It
// reads that from the daemon's frame log, so a move the printer never acted on finds no card.
class LogWatchingReader : public SmartCardReader {
public:
    explicit LogWatchingReader(std::string logPath) : m_logPath(std::move(logPath)) {}
    void SetLog(std::string path) { m_logPath = std::move(path); }

    SmartCardHandle Init(int, uint32_t) override { return 1; }
    int16_t SetCpu(SmartCardHandle, uint8_t) override { return 0; }
    int16_t CpuReset(SmartCardHandle, uint8_t* length, uint8_t* answer) override {
        if (!CardAtContacts()) {
            *length = 0;
            return -1;
        }
        static const uint8_t atr[] = {0x3B, 0x02, 0x14, 0x50};
        *length = sizeof atr;
        std::copy(std::begin(atr), std::end(atr), answer);
        return 0;
    }
    int16_t Check4442(SmartCardHandle) override { return CardAtContacts() ? 0 : -1; }
    int16_t Check4428(SmartCardHandle) override { return CardAtContacts() ? 0 : -1; }
    int16_t Exit(SmartCardHandle) override { return 0; }

private:
    bool CardAtContacts() const {
        std::istringstream lines(ReadFile(m_logPath));
        std::optional<int> offset;
        bool moved = false;
        const std::string offsetFrame = " Swz;u;4;";
        for (std::string line; std::getline(lines, line);) {
            size_t at = line.find(offsetFrame);
            if (at != std::string::npos && line.find(" -> OK") != std::string::npos) {
                offset = std::atoi(line.c_str() + at + offsetFrame.size());
                moved = false;
            }
            if (line.find(" DKd;3 -> OK") != std::string::npos) moved = true;
        }
        return moved && offset && *offset >= -15 && *offset <= 10;
    }
    std::string m_logPath;
};

// The tool as a technician runs it: the pages over one scripted interface, each page's link
// with the short read time-out, and the language and log folder the front ends give them.
struct Tool {
    explicit Tool(const std::string& logFolder) : info(ui), mag(ui), module(ui), calibrate(ui), chart(ui) {
        for (PageBase* page : std::initializer_list<PageBase*>{&info, &mag, &module, &calibrate, &chart}) {
            page->LoadPageLanguage(kLanguageEnglish);
            page->m_FactoryFn.SetAppInfo(ToWide(logFolder), L"HalvexFixTool");
            page->m_FactoryFn.m_pLink = std::make_unique<CUsbLink>();
            page->m_FactoryFn.m_pLink->m_dwTimeOutR = kReadTimeoutMs;
        }
    }
    FakePageUi ui;
    PrinterInfoPage info;
    MagStripePage mag;
    ModuleCheckPage module;
    CalibratePage calibrate;
    PrinterCommandsPage chart;
};

// What an operation ended with: its result, the texts it showed, and the values it showed
// (named, so a faulty run can be held against a healthy one).
struct Outcome {
    Result result = kOk;
    std::wstring message;  // the alert text of the result, or the box that told the failure
    std::vector<std::pair<std::string, std::wstring>> values;
};

std::wstring LastBoxText(const FakePageUi& ui) { return ui.boxes.empty() ? std::wstring() : ui.boxes.back().text; }

const char* kTrackTexts[3] = {"MATRIX1", "12345", "67890"};

Outcome RunInfo(Tool& t) {
    Outcome o;
    PageOutcome r = t.info.ReadPrinter();
    o.result = r.result;
    o.message = r.connected && o.result ? r.resultText : LastBoxText(t.ui);
    const OutcomeValue* rows = r.Find("rows");
    const OutcomeValue::List* list = rows ? rows->As<OutcomeValue::List>() : nullptr;
    for (size_t row = 0; list && row < list->size(); ++row) {
        const OutcomeValue::Record* record = (*list)[row].As<OutcomeValue::Record>();
        const std::wstring* value = record && record->size() == 2 ? (*record)[1].second.As<std::wstring>() : nullptr;
        o.values.emplace_back(WideToUtf8(kInfoRowLabels[row]), value ? *value : L"(no row)");
    }
    return o;
}

Outcome RunChart(Tool& t) {
    Outcome o;
    PageOutcome r = t.chart.PrintChart();
    o.result = r.result;
    o.message = r.resultText;
    return o;
}

Outcome RunMagEncode(Tool& t) {
    Outcome o;
    for (int k = 0; k < 3; ++k) {
        t.mag.m_data.track[k] = true;
        t.mag.m_data.text[k] = ToWide(kTrackTexts[k]);
    }
    const PageOutcome out = t.mag.OnBtnEncodeTracks();
    o.result = out.result;
    o.message = !out.resultText.empty() ? out.resultText : t.mag.m_FactoryFn.GetAlertText(o.result);
    if (const OutcomeValue* tracks = out.Find("tracks"))
        for (const auto& [track, text] : *tracks->As<OutcomeValue::Record>())
            o.values.emplace_back("track " + track, *text.As<std::wstring>());
    return o;
}

Outcome RunAdfTest(Tool& t) {
    Outcome o;
    const PageOutcome start = t.module.StartAdfTest(2);
    const PageOutcome& out = start.Succeeded() ? t.module.WorkerOutcome() : start;
    o.result = out.result;
    o.message = out.result ? t.module.m_FactoryFn.GetAlertText(out.result) : L"";
    const OutcomeValue* cards = out.Find("cards");
    for (const OutcomeValue& card : cards ? *cards->As<OutcomeValue::List>() : OutcomeValue::List{}) {
        bool failed = false;
        for (const auto& [key, value] : *card.As<OutcomeValue::Record>()) {
            if (key == "result") failed = *value.As<int64_t>() != kOk;
            if (key == "text" && failed) o.message = *value.As<std::wstring>();
        }
    }
    return o;
}

Outcome RunContactCalibration(Tool& t) {
    Outcome o;
    t.calibrate.m_nCardType = calib::kCardCpu;
    t.calibrate.m_nScanStart = -15;
    t.calibrate.m_nScanEnd = 15;
    // The page's worker runs to its end first: the button's outcome is the calibration's.
    const PageOutcome out = t.calibrate.OnCommand(calib::kContactCalibrateButton).value();
    o.result = out.result;
    o.message = out.resultText;
    if (out.Find(calib::key::kCentre))
        o.values.emplace_back("centre", std::to_wstring(out.Number(calib::key::kCentre)));
    return o;
}

Outcome RunMagBatch(Tool& t) {
    Outcome o;
    t.mag.m_data.batchMode = true;
    t.mag.m_data.batchCount = 2;
    t.mag.m_nextSeed = 7;
    const PageOutcome out = t.mag.OnBtnStart();
    t.mag.m_data.batchMode = false;
    o.result = out.result;
    o.message = !out.resultText.empty() ? out.resultText : t.mag.m_FactoryFn.GetAlertText(o.result);
    return o;
}

Outcome RunSensorRead(Tool& t) {
    Outcome o;
    const SensorGroup* adf = FindSensorGroup("adf");
    PageOutcome r = t.module.ReadSensorValues(adf->buttonId);
    o.result = r.result;
    o.message = o.result ? t.module.m_FactoryFn.GetAlertText(o.result) : L"";
    const OutcomeValue* values = r.Find("values");
    const OutcomeValue::List none;
    const OutcomeValue::List& list = values ? *values->As<OutcomeValue::List>() : none;
    for (size_t k = 0; k < list.size(); ++k)
        o.values.emplace_back("sensor " + std::to_string(k), std::to_wstring(*list[k].As<int64_t>()));
    return o;
}

struct Operation {
    const char* name;
    const char* printer;  // the scenario's printer, before its faults
    Outcome (*run)(Tool&);
    // The command the frame faults aim at (mnemonic, and the first argument when it matters).
    const char* target;
    const char* targetArg;
    bool takesCards;
    // The longest the operation may take on the virtual clock under any fault.
    uint64_t boundMs;
};

constexpr uint64_t kMinute = 60000;
// A direct-to-card printer; the ADF test runs on a retransfer one, which needs no ribbon out.
constexpr const char* kDirect = R"("model": "Q56", "serial": "SIMFM001", "cards": {"hopper": 1000})";
constexpr const char* kRetransfer = R"("model": "G250", "serial": "SIMFM002", "cards": {"hopper": 1000})";

const Operation kOperations[] = {
    {"info", kDirect, &RunInfo, "Dxh", nullptr, false, 40 * kMinute},
    {"chart", kDirect, &RunChart, "Rk", nullptr, true, 30 * kMinute},
    {"mag encode", kDirect, &RunMagEncode, "Dcz", nullptr, true, 30 * kMinute},
    {"ADF test", kRetransfer, &RunAdfTest, "DKjc", nullptr, true, 30 * kMinute},
    {"contact calibration", kDirect, &RunContactCalibration, "DKd", "3", true, 40 * kMinute},
    {"mag batch", kDirect, &RunMagBatch, "Rxc", nullptr, true, 60 * kMinute},
    {"sensor read", kDirect, &RunSensorRead, "Dg", nullptr, false, 30 * kMinute},
};

// What a healthy printer gave for an operation: the frames it received and the values shown.
struct Baseline {
    std::vector<std::string> frames;
    Outcome outcome;
};

struct Fault {
    const char* name;
    // The fault replaces the answer to the command read: what the operation shows for it
    // is that answer, so a failed operation may show it.
    bool ownAnswer;
    // The scenario's fault list for an operation, or nothing with the reason it does not apply.
    std::function<std::optional<std::string>(const Operation&, const Baseline&, std::string* skip)> faults;
};

std::string Target(const Operation& op) {
    std::string t = std::string("\"mnemonic\": \"") + op.target + "\"";
    if (op.targetArg) t += std::string(", \"arg\": \"") + op.targetArg + "\"";
    return t;
}

std::optional<std::string> FrameFault(const Operation& op, const std::string& rest) {
    return "{" + Target(op) + ", " + rest + "}";
}

const Fault kFaults[] = {
    {"stall", false,
     [](const Operation& op, const Baseline&, std::string*) {
         return FrameFault(op, R"("type": "stall", "count": -1)");
     }},
    {"disconnect mid-upload", false,
     [](const Operation&, const Baseline& b, std::string*) -> std::optional<std::string> {
         // Right after the printer accepted an upload command, before its data; an operation
         // without an upload loses its printer halfway through its frames.
         size_t at = b.frames.size() / 2;
         for (size_t k = 0; k < b.frames.size(); ++k)
             if (b.frames[k][0] == 'X') {
                 at = k + 1;
                 break;
             }
         return "{\"type\": \"disconnect\", \"frames\": " + std::to_string(at) + "}";
     }},
    {"garbage reply", true,
     [](const Operation& op, const Baseline&, std::string*) {
         return FrameFault(op, R"("type": "garbage", "count": -1)");
     }},
    {"truncated reply", true,
     [](const Operation& op, const Baseline&, std::string*) {
         return FrameFault(op, R"("type": "truncate", "bytes": 2, "count": -1)");
     }},
    {"oversize reply", true,
     [](const Operation& op, const Baseline&, std::string*) {
         return FrameFault(op, "\"type\": \"reply\", \"count\": -1, \"text\": \"" + std::string(900, '9') + "\"");
     }},
    {"endless class 0", false,
     [](const Operation& op, const Baseline&, std::string*) {
         return FrameFault(op, R"("type": "notReady", "count": -1)");
     }},
    {"TASK UNAVA forever", false,
     [](const Operation&, const Baseline& b, std::string* skip) -> std::optional<std::string> {
         if (!SentAny(b.frames, "Rk")) {
             *skip = "starts no printer task";
             return std::nullopt;
         }
         return R"({"type": "taskUnavailable", "count": -1})";
     }},
    {"error words for the busy query", false,
     [](const Operation&, const Baseline& b, std::string* skip) -> std::optional<std::string> {
         if (!SentAny(b.frames, "Dzt")) {
             *skip = "never asks whether the printer is busy";
             return std::nullopt;
         }
         return R"({"type": "errorWord", "mnemonic": "Dzt", "word": "CMD ERR", "count": -1})";
     }},
    {"card jam at card k", false,
     [](const Operation& op, const Baseline&, std::string* skip) -> std::optional<std::string> {
         if (!op.takesCards) {
             *skip = "moves no card";
             return std::nullopt;
         }
         if (op.run == &RunContactCalibration) {
             // At the bench the reader finds no chip behind a jammed card; the reader here
             // follows the printer's move replies, which a jam leaves unchanged.
             *skip = "the reader, not the printer, tells a jammed card (the reader here cannot)";
             return std::nullopt;
         }
         // The second card where the operation takes several.
         const bool several = std::string(op.name) == "ADF test" || std::string(op.name) == "mag batch";
         return std::string(R"({"type": "cardJam", "card": )") + (several ? "2" : "1") + "}";
     }},
    {"late reply", false,
     [](const Operation& op, const Baseline&, std::string*) {
         return FrameFault(op, "\"type\": \"late\", \"count\": -1, \"delay\": " + std::to_string(kLateMs));
     }},
};

// The tool's clock in the matrix: its sleeps pass at once, but the real time still counts,
// so a read that timed out on the terminal moves the clock on as it would at the bench and
// every bound the tool keeps on its clock ends.
class SkippingClock : public Clock {
public:
    uint64_t Now() override {
        const auto real = std::chrono::steady_clock::now() - m_start;
        return 1000 + m_skipped.load() +
               static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(real).count());
    }
    void Sleep(uint32_t ms) override { m_skipped += ms; }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<uint64_t> m_skipped{0};
};

// Cells where the operation may still succeed, and why: the fault hits a query the operation
// can do without, or a command whose work the printer did and the operation checks by itself.
// A success there must be a real one: the printer received as many data phases as in the
// healthy run, and the values shown are the healthy ones.
struct MayPass {
    const char* operation;
    const char* fault;
    const char* why;
};
const MayPass kMayPass[] = {
    {"chart", "error words for the busy query", "the busy query is only asked before the job starts"},
    {"sensor read", "error words for the busy query", "the busy query is only asked before the reads"},
    {"ADF test", "error words for the busy query", "the status after each feed judges the card"},
    {"ADF test", "garbage reply", "the printer fed the card, and the status after each feed judges it"},
    {"mag batch", "garbage reply", "the printer encoded the card, and the batch reads every card back"},
    {"mag batch", "truncated reply", "the printer encoded the card, and the batch reads every card back"},
    {"mag batch", "late reply", "the printer encoded the card, and the batch reads every card back"},
};

const MayPass* FindMayPass(const Operation& op, const Fault& fault) {
    for (const MayPass& m : kMayPass)
        if (std::string(m.operation) == op.name && std::string(m.fault) == fault.name) return &m;
    return nullptr;
}

// A value is no value when it is empty or holds no digit but 0 (a failed read shows 0).
bool IsNoValue(const std::wstring& v) {
    for (wchar_t c : v)
        if (c >= L'1' && c <= L'9') return false;
    return true;
}

// One column of the matrix per test, so the test program's shards share the columns.
class FaultMatrix : public ::testing::TestWithParam<const Operation*> {
protected:
    void SetUp() override {
        if (!test::kPrinterSimDaemon) GTEST_SKIP() << "halvex-printer-sim is not built";
        char folder[] = "/tmp/halvex-matrix-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        SetCurrentEnumerator(nullptr);  // the system's discovery
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }

    // Starts a daemon with a scenario (faults as a JSON list body) and points the discovery
    // and the reader at it.
    std::unique_ptr<DaemonProcess> Start(const std::string& printer, const std::string& faults) {
        std::string path = m_folder + "/scenario-" + std::to_string(++m_scenarios) + ".json";
        std::ofstream(path) << "{" << printer << R"(, "faults": [)" << faults << "]}";
        auto daemon = std::make_unique<DaemonProcess>();
        std::string error;
        if (!daemon->Start(test::kPrinterSimDaemon, {"--scenario", path, "--speed", kSpeed}, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        m_env.Set("HALVEX_SYSFS_ROOT", daemon->sysfsRoot);
        m_env.Set("HALVEX_DEV_ROOT", daemon->devRoot);
        m_env.Set("HALVEX_LOCK_DIR", daemon->root + "/locks");
        m_reader.SetLog(daemon->root + "/frames-lp0.log");
        return daemon;
    }

    std::string m_folder;
    std::string m_baselineLog;
    int m_scenarios = 0;
    EnvironmentScope m_env;
    LogWatchingReader m_reader{""};
};

TEST_P(FaultMatrix, OperationSurvivesEveryFault) {
    const Operation& op = *GetParam();
    ScopedSmartCardReader reader(m_reader);
    SkippingClock clock;
    ScopedClock scoped(clock);
    const auto started = std::chrono::steady_clock::now();

    {
        // The healthy run: what the printer receives and what the tool shows.
        Baseline base;
        {
            auto healthy = Start(op.printer, "");
            ASSERT_TRUE(healthy);
            Tool tool(m_folder);
            base.outcome = op.run(tool);
            base.frames = FrameTexts(healthy->Log());
            m_baselineLog = healthy->Log();
            const bool usable = base.outcome.result == kOk && SentAny(base.frames, op.target);
            EXPECT_TRUE(usable) << "healthy run: " << base.outcome.result << " " << WideToUtf8(base.outcome.message)
                                << "\n"
                                << healthy->Log();
            EXPECT_EQ(healthy->Stop(), 0);
            if (!usable) return;
        }

        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(fault.name);
            std::string skip;
            std::optional<std::string> faults = fault.faults(op, base, &skip);
            if (!faults) {
                std::printf("[ matrix   ] %-20s x %-32s skipped: %s\n", op.name, fault.name, skip.c_str());
                std::fflush(stdout);
                continue;
            }
            Tool tool(m_folder);
            {
                auto faulty = Start(op.printer, *faults);
                ASSERT_TRUE(faulty);
                const uint64_t virtualStart = clock.Now();
                const auto realStart = std::chrono::steady_clock::now();
                Outcome o = op.run(tool);
                const uint64_t took = clock.Now() - virtualStart;
                const auto real =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart)
                        .count();
                std::printf("[ matrix   ] %-20s x %-32s result %u (%s), %llu ms on the tool's clock, %lld ms real\n",
                            op.name, fault.name, o.result, WideToUtf8(o.message).c_str(),
                            static_cast<unsigned long long>(took), static_cast<long long>(real));
                std::fflush(stdout);
                const std::string log = faulty->Log();
                EXPECT_LE(took, op.boundMs);
                if (o.result == kOk && FindMayPass(op, fault)) {
                    std::printf("[ matrix   ]   passed: %s\n", FindMayPass(op, fault)->why);
                    EXPECT_EQ(test::CountOf(log, "  data "), test::CountOf(m_baselineLog, "  data ")) << log;
                    EXPECT_EQ(o.values, base.outcome.values);
                } else {
                    EXPECT_NE(o.result, kOk) << log;
                    EXPECT_FALSE(o.message.empty());
                    EXPECT_EQ(o.message.find(L"Error code ="), std::wstring::npos) << WideToUtf8(o.message);
                }
                // Only values the printer gave for that row, or none.
                for (const auto& [name, value] : o.values) {
                    if (fault.ownAnswer && o.result != kOk) continue;
                    const std::wstring* healthy = nullptr;
                    for (const auto& [baseName, baseValue] : base.outcome.values)
                        if (baseName == name) healthy = &baseValue;
                    if (healthy && *healthy == value) continue;
                    EXPECT_TRUE(IsNoValue(value) || value == o.message || (name == "Printer status" && !value.empty()))
                        << name << " shows \"" << WideToUtf8(value) << "\", healthy \""
                        << (healthy ? WideToUtf8(*healthy) : std::string("(none)")) << "\"";
                }
                // Nothing sent while an answer was still unread (a frame where an upload's data
                // was due is the fault's own doing: the tool saw no acceptance).
                EXPECT_EQ(log.find("while a reply was still unread"), std::string::npos) << log;
                faulty->Stop();
            }
            // The same tool, the same operation, a healthy printer.
            auto healthy = Start(op.printer, "");
            ASSERT_TRUE(healthy);
            Outcome after = op.run(tool);
            EXPECT_EQ(after.result, kOk) << "after the fault: " << WideToUtf8(after.message);
            EXPECT_EQ(after.values, base.outcome.values);
            EXPECT_EQ(healthy->Stop(), 0);
        }
    }
    std::printf(
        "[ matrix   ] %s: %lld ms\n", op.name,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
}

std::string ColumnName(const ::testing::TestParamInfo<const Operation*>& info) {
    std::string name;
    for (const char* c = info.param->name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

std::vector<const Operation*> Columns() {
    std::vector<const Operation*> columns;
    for (const Operation& op : kOperations) columns.push_back(&op);
    return columns;
}

INSTANTIATE_TEST_SUITE_P(Columns, FaultMatrix, ::testing::ValuesIn(Columns()), ColumnName);

}  // namespace
}  // namespace halvex
