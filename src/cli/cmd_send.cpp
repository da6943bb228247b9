// send: one command as typed, with its reply shown raw.
#include <CLI/CLI.hpp>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/printer_commands.h"
#include "platform/text.h"

namespace halvex {

namespace {

struct SendArgs {
    std::string mnemonic;
    std::vector<std::string> args;
    std::string dataFile;
};

// The data file's bytes; false when it cannot be read (a folder, a read error).
bool ReadDataFile(const std::string& path, std::vector<uint8_t>* data) {
    // Binary mode keeps the bytes as they are; text mode would change line ends on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    try {
        // Reads the whole file into memory. An empty file gives true with no bytes.
        data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {  // the stream buffer throws on a folder
        return false;
    }
    return !in.bad();
}

int RunSend(Session& session, const SendArgs& send) {
    // All the checks, the reading of the data file included, come before the console is opened, so
    // a refused command line sends nothing.
    if (!IsSafeCommandField(send.mnemonic, false)) return Usage("a mnemonic must be printable text without \";\"");
    // The args option takes any number of words, so the limit is enforced here: a fifth argument
    // is refused, not dropped.
    if (send.args.size() > 4) return Usage("at most four arguments");
    for (const std::string& a : send.args)
        if (!IsSafeCommandField(a, true)) return Usage("an argument must be printable text without \";\"");
    // Stays empty without --data, so leaving the option out and naming an empty file give
    // SendTyped the same data.
    std::vector<uint8_t> data;
    if (!send.dataFile.empty() && !ReadDataFile(send.dataFile, &data))
        return Usage("cannot read the data file " + send.dataFile);

    ConsoleWorkflow<PrinterCommandsPage> console(session);
    return ReportOutcome(session.Options(), console.page.SendTyped({send.mnemonic, send.args, std::move(data)}));
}

}  // namespace

void AddSendCommand(CLI::App& app, CliContext& context) {
    // The parser fills the struct through references and the registered function reads it later,
    // so the captured pointer has to keep it alive.
    auto send = std::make_shared<SendArgs>();
    auto* sub = app.add_subcommand("send", "Send one command and show the reply");
    sub->add_option("mnemonic", send->mnemonic, "Command mnemonic")->required();
    sub->add_option("args", send->args, "Up to four arguments (\"\" for an empty one)");
    sub->add_option("--data", send->dataFile, "File sent as the data phase");
    context.Add(sub, [send](Session& session) { return RunSend(session, *send); });
}

}  // namespace halvex
