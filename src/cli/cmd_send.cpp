// send: one command as typed, with its reply shown raw.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "cli/command_groups.h"
#include "cli/console_session.h"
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
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    try {
        data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {  // the stream buffer throws on a folder
        return false;
    }
    return !in.bad();
}

int RunSend(Session& session, const SendArgs& send) {
    const CliOptions& options = session.Options();
    if (!IsSafeCommandField(send.mnemonic, false)) return Usage("a mnemonic must be printable text without \";\"");
    if (send.args.size() > 4) return Usage("at most four arguments");
    for (const std::string& a : send.args)
        if (!IsSafeCommandField(a, true)) return Usage("an argument must be printable text without \";\"");
    std::vector<uint8_t> data;
    if (!send.dataFile.empty() && !ReadDataFile(send.dataFile, &data))
        return Usage("cannot read the data file " + send.dataFile);

    ConsolePage console(session);
    if (IsNotConnected(console.open)) return NotConnected(options, console.open, console.page);
    CFactoryFn& fn = console.page.m_FactoryFn;
    const Result open = console.open;
    const char* a[4] = {};
    for (size_t i = 0; i < send.args.size(); ++i) a[i] = send.args[i].c_str();
    CHlxCmd& cmd = *fn.Cmd();
    Result result = open != kOk ? open
                                : cmd.DoCommand(send.mnemonic.c_str(), a[0], a[1], a[2], a[3],
                                                send.dataFile.empty() ? nullptr : data.data(),
                                                static_cast<uint32_t>(data.size()));
    const uint8_t* reply = nullptr;
    uint32_t length = 0;
    cmd.GetResponse(&reply, &length);
    int replyClass = length ? reply[0] : -1;
    std::string text = cmd.ReplyText();
    std::string hex;
    for (uint32_t i = 0; i < length; ++i) hex += Format(i ? " %02X" : "%02X", reply[i]);
    int32_t value = length ? cmd.GetResponseValue() : 0;
    fn.CloseUsbConnection();
    std::string resultText = result ? U8(fn.GetAlertText(result)) : "";
    if (options.json) {
        PrintJson({{"result", result}, {"result_text", resultText}, {"class", replyClass}, {"text", text},
                   {"value", value}, {"hex", hex}});
    } else {
        std::printf("Result: %u%s%s\n", result, result ? " " : "", resultText.c_str());
        std::printf("Class: %d\n", replyClass);
        if (replyClass == kReplyText)
            std::printf("Text: %s\n", text.c_str());
        else
            std::printf("Data: %s\n", hex.c_str());
        std::printf("Value: %d\n", value);
    }
    return ExitFor(result);
}

}  // namespace

void AddSendCommand(CLI::App& app, CliContext& context) {
    auto send = std::make_shared<SendArgs>();
    auto* sub = app.add_subcommand("send", "Send one command and show the reply");
    sub->add_option("mnemonic", send->mnemonic, "Command mnemonic")->required();
    sub->add_option("args", send->args, "Up to four arguments (\"\" for an empty one)");
    sub->add_option("--data", send->dataFile, "File sent as the data phase");
    context.Add(sub, [send](Session& session) { return RunSend(session, *send); });
}

}  // namespace halvex
