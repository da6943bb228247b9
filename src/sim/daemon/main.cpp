// halvex-printer-sim: serves simulated printers on pseudo-terminals behind a fake sysfs
// and /dev tree, so the real Linux discovery and device I/O reach them; with --vpcd, the
// first printer's chip is also a virtual card of pcscd's vpcd reader. Runs until SIGINT or
// SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "control_fifo.h"
#include "fake_sysfs.h"
#include "models/models.h"
#include "platform/clock.h"
#include "platform/closest_name.h"
#include "platform/text.h"
#include "pty_printer.h"
#include "sim/scenario.h"
#include "vpcd_link.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Empty strings and a speed of 0 mean "not given": BuildScenario then leaves the scenario's own
// value alone.
struct Options {
    std::string model;
    int count = 1;
    std::string serial;
    std::string scenario;
    double speed = 0.0;
    std::string root;
    std::string vpcd;
};

// The serial of printer i: the base with its trailing number counted up in as many digits
// ("SIM00001", "SIM00002"), or the base and "-<i+1>" when it ends in no digits. Nothing when
// the number has no room for i more (the digits are counted as text: no number is too long).
std::optional<std::string> NthSerial(const std::string& base, int i) {
    size_t digits = base.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(base[digits - 1]))) --digits;
    if (digits == base.size()) return i == 0 ? base : Format("%s-%d", base.c_str(), i + 1);
    std::string out = base;
    // The carry starts as the whole of i, not as one digit. "SIM00095" with i = 12: 5 + 12 = 17
    // writes 7 and carries 1, 9 + 1 = 10 writes 0 and carries 1, 0 + 1 writes 1, giving
    // "SIM00107". "SIM9" with i = 1 ends with a carry left over and so has no serial.
    int carry = i;
    for (size_t k = out.size(); k > digits && carry > 0; --k) {
        int sum = (out[k - 1] - '0') + carry;
        out[k - 1] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
    }
    if (carry > 0) return std::nullopt;
    return out;
}

// Why the serials of count printers cannot be counted up from base, or "".
std::string SerialsFault(const std::string& base, int count) {
    // Checks the two ends of the row: the base as given, then the last serial, which is at least
    // as long as those before it ("X-10" against "X-2").
    if (std::string fault = SimSerialFault(base); !fault.empty()) return fault;
    std::optional<std::string> last = NthSerial(base, count - 1);
    if (!last)
        return Format(
            "the serials of %d printers are counted up from its trailing number, which has no room "
            "for %d more in its digits",
            count, count - 1);
    return SimSerialFault(*last);
}

// Later sources win: the scenario file is loaded first, then the model, serial and speed options
// overwrite it. The serial check comes last so that it sees the final serial, whichever source it
// came from.
bool BuildScenario(const Options& o, SimScenario* s, std::string* error) {
    if (!o.scenario.empty() && !LoadSimScenario(o.scenario, s, error)) return false;
    if (!o.model.empty()) {
        SimScenario preset;
        // Of a preset only the model number is used here; its other settings are dropped with the
        // local variable. Text that names no preset is tried as a model, and a negative result
        // means unknown.
        int m = SimPreset(o.model, &preset) ? preset.model : SimModelFromText(o.model);
        if (m < 0) {
            *error = "unknown model: " + LogSafeText(o.model);
            return false;
        }
        s->model = m;
    }
    if (!o.serial.empty()) s->serial = o.serial;
    if (o.speed > 0.0) s->speed = o.speed;
    if (std::string fault = SerialsFault(s->serial, o.count); !fault.empty()) {
        *error = (o.serial.empty() ? "the scenario's serial " : "--serial ") + LogSafeText(s->serial) + ": " + fault;
        return false;
    }
    return true;
}

// The message of an option the parser refused, with the known option an unknown one resembles.
std::string OptionError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    // These views point into the strings of names, so names must not change from here on.
    const std::vector<std::string_view> known(names.begin(), names.end());
    // Only leftover arguments are searched for a resembling name; other parse errors keep the
    // parser's own text. "--modle=5" is cut at "=" to "--modle" before it is compared.
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        for (int i = 1; i < argc; ++i) {
            std::string_view arg = argv[i];
            if (arg.rfind("--", 0) != 0) continue;
            arg = arg.substr(0, arg.find('='));
            if (std::find(known.begin(), known.end(), arg) != known.end()) continue;
            std::string message = "unknown option " + LogSafeText(arg);
            if (auto close = ClosestName(arg, known)) message += " (did you mean " + *close + "?)";
            return message;
        }
    }
    return LogSafeText(e.what());
}

// Runs the printers, the device tree, the control FIFO and the optional card link from a single
// poll loop. The order is Start, then ServeVpcd if wanted, then Run, then Stop; Stop is also right
// after a failed Start, since printers set up before the failure already have device nodes.
class Daemon {
public:
    explicit Daemon(const std::string& root) : m_sysfs(root), m_root(root) {}

    bool Start(const SimScenario& scenario, int count, std::string* error) {
        for (int i = 0; i < count; ++i) {
            SimScenario s = scenario;
            s.serial = NthSerial(scenario.serial, i).value_or(scenario.serial);  // checked before
            auto p = std::make_unique<PtyPrinter>(i, s);
            // The terminal is opened before the tree entry is made, because the entry links to the
            // terminal's path.
            if (!p->Open(Format("%s/frames-lp%d.log", m_root.c_str(), i), error)) return false;
            FakeUsbPrinter entry{i, kVendorId, p->Printer().ProductId(), s.serial, p->Terminal()};
            if (!m_sysfs.Add(entry, error)) return false;
            std::fprintf(stderr, "halvex-printer-sim: lp%d model %d serial %s on %s\n", i, s.model, s.serial.c_str(),
                         p->Terminal().c_str());
            if (s.unplug) ScheduleUnplug(i, *s.unplug);
            m_printers.push_back(std::move(p));
        }
        return m_control.Open(m_root + "/control", error);
    }

    // The first printer's chip becomes a virtual card of the vpcd reader at address.
    void ServeVpcd(const VpcdAddress& address) {
        // Needs at least one printer, so it may only follow a successful Start; the range check on
        // --count rules out zero.
        m_vpcd = std::make_unique<VpcdLink>(address, m_printers.front()->Printer());
        m_vpcd->Update(CurrentClock().Now());
    }

    // Serves the terminals until a signal arrives on signalFd.
    void Run(int signalFd) {
        for (;;) {
            // Rebuilt each round, since printers leave and return with new descriptors. Slot 0 is
            // the signal, then come the printers, with owners[k] belonging to fds[k], then the
            // card link if it is connected, and the control FIFO last.
            std::vector<pollfd> fds{{signalFd, POLLIN, 0}};
            std::vector<PtyPrinter*> owners{nullptr};
            for (auto& p : m_printers) {
                if (p->Gone()) continue;
                short events = POLLIN | (p->WantsWrite() ? POLLOUT : 0);
                fds.push_back({p->MasterFd(), events, 0});
                owners.push_back(p.get());
            }
            size_t vpcdAt = fds.size();
            if (m_vpcd && m_vpcd->Fd() >= 0) fds.push_back({m_vpcd->Fd(), m_vpcd->Events(), 0});
            const size_t controlAt = fds.size();
            fds.push_back({m_control.Fd(), POLLIN, 0});
            // Waits 20 ms at most while a printer is closing, otherwise 5 while a late reply is
            // held, otherwise 200. A plug step due sooner shortens that: one due in 3 ms makes the
            // wait 3.
            int n = ::poll(fds.data(), fds.size(),
                           std::min(Closing()          ? 20
                                    : HoldsLateReply() ? 5
                                                       : 200,
                                    MsToNextPlug()));
            // An interrupted poll goes on with the round: no descriptor is marked ready, so just
            // the timed work runs.
            if (n < 0 && errno != EINTR) return;
            uint64_t now = CurrentClock().Now();
            // Bytes that came with the signal are still answered.
            if (fds[controlAt].revents & POLLIN)
                for (const std::string& line : m_control.ReadLines()) Obey(line);
            RunPlugSchedule(now);
            // A control line or plug step may have closed or reopened this terminal since the
            // poll. The owner pointers still hold, because no printer is destroyed while the loop
            // runs, and the handlers test the descriptor again and do not block on it.
            for (size_t k = 1; k < vpcdAt; ++k) {
                PtyPrinter* p = owners[k];
                if (fds[k].revents & POLLOUT) p->OnWritable();
                if (fds[k].revents & POLLIN) p->OnReadable(now);
                // Comes before OnIdle, which may close the terminal: the device node is gone by
                // then, while a client that already has the terminal open can still read the last
                // reply.
                if (p->WentAway()) m_sysfs.Unplug(p->Number());
                p->OnIdle(now);
            }
            if (m_vpcd) {
                if (vpcdAt < fds.size()) m_vpcd->OnEvents(fds[vpcdAt].revents, now);
                // After the frames: a card that just moved in or out of the contacts.
                m_vpcd->Update(now);
            }
            if (fds[0].revents & POLLIN) return;
        }
    }

    // Only the device nodes go. The folders under sys and the frame logs stay behind.
    void Stop() { m_sysfs.RemoveDeviceNodes(); }

    // A late reply is collected by OnIdle and not announced by any descriptor, so Run has to wake
    // up often while one is held.
    bool HoldsLateReply() const {
        for (const auto& p : m_printers)
            if (!p->Gone() && p->Printer().HoldsLateReply()) return true;
        return false;
    }

    // The end of a closing period is measured by the clock in OnIdle, so this too shortens the
    // poll wait.
    bool Closing() const {
        for (const auto& p : m_printers)
            if (p->Closing()) return true;
        return false;
    }

    const FakeSysfs& Sysfs() const { return m_sysfs; }

private:
    // A plug or unplug due at a time of the daemon's clock.
    struct PlugStep {
        // In milliseconds of CurrentClock, the same scale as the time Run passes to
        // RunPlugSchedule.
        uint64_t atMs;
        int printer;
        bool plugIn;
    };

    // With afterSeconds 1.5 and forSeconds 2 the printer leaves at start + 1500 ms and returns at
    // start + 3500 ms. Without a positive forSeconds no return is scheduled, and it stays out
    // until a control line plugs it in.
    void ScheduleUnplug(int printer, const SimUnplug& unplug) {
        const uint64_t start = CurrentClock().Now();
        const uint64_t out = start + static_cast<uint64_t>(unplug.afterSeconds * 1000);
        m_plugSteps.push_back({out, printer, false});
        if (unplug.forSeconds > 0)
            m_plugSteps.push_back({out + static_cast<uint64_t>(unplug.forSeconds * 1000), printer, true});
    }

    // A step already due gives 0, so poll returns at once; the comparison with now also keeps the
    // unsigned subtraction from wrapping. The cap of 200 makes the result fit an int and matches
    // the longest ordinary wait.
    int MsToNextPlug() const {
        const uint64_t now = CurrentClock().Now();
        uint64_t next = UINT64_MAX;
        for (const PlugStep& step : m_plugSteps) next = std::min(next, step.atMs);
        return next == UINT64_MAX ? 200 : static_cast<int>(std::min<uint64_t>(next > now ? next - now : 0, 200));
    }

    void RunPlugSchedule(uint64_t now) {
        std::vector<PlugStep> due;
        // Due steps leave the schedule before they run, so each runs once, even if plugging in
        // fails. They are sorted because the list is in order of scheduling, not of time: after a
        // long round, a printer's unplug must still come before its return.
        std::erase_if(m_plugSteps, [&](const PlugStep& step) {
            if (step.atMs > now) return false;
            due.push_back(step);
            return true;
        });
        std::sort(due.begin(), due.end(), [](const PlugStep& a, const PlugStep& b) { return a.atMs < b.atMs; });
        for (const PlugStep& step : due) SetPlugged(step.printer, step.plugIn);
    }

    // A control line: "unplug N", "plug N", "cover-open N", "cover-close N" (N the printer's
    // number, 0 when left out).
    void Obey(const std::string& line) {
        // An accepted command has a number within the printer list, which makes the indexing below
        // valid.
        const ControlCommand command = ParseControlCommand(line, static_cast<int>(m_printers.size()));
        if (!command.error.empty()) {
            std::fprintf(stderr, "halvex-printer-sim: control: %s\n", command.error.c_str());
            return;
        }
        switch (command.action) {
        case ControlAction::kUnplug: SetPlugged(command.printer, false); break;
        case ControlAction::kPlug: SetPlugged(command.printer, true); break;
        case ControlAction::kCoverOpen:
        case ControlAction::kCoverClose: {
            const bool open = command.action == ControlAction::kCoverOpen;
            // This also works on an unplugged printer, whose simulated state outlives its
            // terminal, so the cover position is kept for the next plug.
            m_printers[command.printer]->Printer().Edit([open](SimState& state) { state.coverOpen = open; });
            std::fprintf(stderr, "halvex-printer-sim: lp%d cover %s\n", command.printer, open ? "open" : "closed");
            break;
        }
        }
    }

    void SetPlugged(int number, bool plugIn) {
        PtyPrinter& p = *m_printers[static_cast<size_t>(number)];
        // Unplugged() equals plugIn exactly when there is work to do: a printer that is out (true)
        // can be plugged in (true), and one that is in (false) can be taken out (false).
        if (p.Unplugged() != plugIn) return;  // already so
        std::string error;
        if (!plugIn) {
            m_sysfs.Remove(number);  // the entries first: nobody finds it while its terminal closes
            p.Unplug();
        } else if (p.Plug(&error)) {
            // The entry is built after Plug because the new terminal may have another path than
            // the old one, and the device node must link to the new one.
            const SimScenario& s = p.Printer().Scenario();
            FakeUsbPrinter entry{number, kVendorId, p.Printer().ProductId(), s.serial, p.Terminal()};
            if (!m_sysfs.Add(entry, &error)) std::fprintf(stderr, "halvex-printer-sim: %s\n", error.c_str());
        } else {
            std::fprintf(stderr, "halvex-printer-sim: lp%d cannot be plugged in: %s\n", number, error.c_str());
            return;
        }
        std::fprintf(stderr, "halvex-printer-sim: lp%d %s\n", number, plugIn ? "plugged in" : "unplugged");
    }

    ControlFifo m_control;
    std::vector<PlugStep> m_plugSteps;
    FakeSysfs m_sysfs;
    std::string m_root;
    std::vector<std::unique_ptr<PtyPrinter>> m_printers;
    // Declared after m_printers and therefore destroyed before them, since the link is built on
    // the first printer.
    std::unique_ptr<VpcdLink> m_vpcd;
};

// Returns 2 when the options or the scenario are refused, 1 when setting up fails, and 0 after
// serving or printing the help.
int Main(int argc, char** argv) {
    Options o;
    CLI::App app{"Serves simulated card printers on pseudo-terminals behind a fake sysfs tree."};
    app.add_option("--model", o.model, "model number, name (\"G250\") or preset (\"retransfer600\")");
    app.add_option("--count", o.count, "number of printers")->check(CLI::Range(1, 16));
    app.add_option("--serial", o.serial, "serial number of the first printer");
    app.add_option("--scenario", o.scenario, "scenario file (JSON)")->check(CLI::ExistingFile);
    app.add_option("--speed", o.speed, "time factor: 10 runs busy times ten times faster")
        ->check(CLI::Range(kSimSpeedLowest, kSimSpeedHighest));
    app.add_option("--root", o.root, "folder for the sysfs and /dev trees and the frame logs")->required();
    app.add_option("--vpcd", o.vpcd,
                   "[HOST:]PORT of pcscd's vpcd reader: the first printer's chip becomes its virtual card "
                   "while the card sits at the contacts");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::fprintf(stderr, "halvex-printer-sim: %s\n", OptionError(app, e, argc, argv).c_str());
        return 2;
    }
    // The range check lets a speed that is no number through.
    if (std::isnan(o.speed)) {
        std::fprintf(stderr, "halvex-printer-sim: --speed must be a number from %g to %g\n", kSimSpeedLowest,
                     kSimSpeedHighest);
        return 2;
    }
    // Parsed before any folder or terminal is made, so a mistyped address leaves nothing behind.
    VpcdAddress vpcd;
    if (!o.vpcd.empty()) {
        std::string vpcdError;
        if (!ParseVpcdAddress(o.vpcd, &vpcd, &vpcdError)) {
            std::fprintf(stderr, "halvex-printer-sim: %s\n", vpcdError.c_str());
            return 2;
        }
    }

    SimScenario scenario;
    std::string error;
    if (!BuildScenario(o, &scenario, &error)) {
        std::fprintf(stderr, "halvex-printer-sim: %s\n", error.c_str());
        return 2;
    }
    std::error_code ec;
    fs::create_directories(o.root, ec);
    // Absolute, because the roots printed below are meant for programs that may run in another
    // folder. Normalizing keeps a trailing slash, which the loop drops, except when the root is
    // "/" alone.
    std::string root = fs::absolute(o.root, ec).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();

    // Signals arrive through a descriptor, so the poll loop sees them.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // Blocking is required for signalfd: an unblocked SIGTERM would still take its default action
    // and end the process before Stop could remove the device nodes.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    int signalFd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("halvex-printer-sim: signalfd");
        return 1;
    }

    Daemon daemon(root);
    if (!daemon.Start(scenario, o.count, &error)) {
        std::fprintf(stderr, "halvex-printer-sim: %s\n", error.c_str());
        daemon.Stop();
        return 1;
    }
    if (!o.vpcd.empty()) daemon.ServeVpcd(vpcd);
    // Printed only after Start, so whoever reads these lines finds the tree complete. The flush
    // matters when stdout is a pipe, where the text would otherwise sit in the buffer while Run
    // serves.
    std::printf("HALVEX_SYSFS_ROOT=%s\nHALVEX_DEV_ROOT=%s\n", daemon.Sysfs().SysRoot().c_str(),
                daemon.Sysfs().DevRoot().c_str());
    std::fflush(stdout);
    daemon.Run(signalFd);
    daemon.Stop();
    ::close(signalFd);
    return 0;
}

}  // namespace
}  // namespace halvex

int main(int argc, char** argv) {
    // Whatever goes wrong ends the daemon with a message, never with an abort.
    try {
        return halvex::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halvex-printer-sim: %s\n", halvex::LogSafeText(e.what()).c_str());
        return 1;
    }
}
