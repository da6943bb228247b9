#pragma once
// The command-line tests' fixture: halvex-fix in a sandbox of its own, in English, on the
// simulated printer of a model or of a scenario, on a virtual clock (so the printer's task and
// busy pauses cost no real time), its JSON output read back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_process.h"

namespace halvex::test {

using ArgList = std::vector<std::string>;

class CliFixture : public ::testing::Test {
protected:
    // halvex-fix's arguments for command on the simulated printer of model (none when model is
    // empty), with the link log in the sandbox and, when asJson, JSON output.
    ArgList Args(const std::string& model, const ArgList& command, bool asJson = true) const {
        ArgList args;
        if (!model.empty()) args.push_back("--simulate=" + model);
        args.insert(args.end(), {"--lang", "en", "--log-dir", box.Logs()});
        if (asJson) args.push_back("--json");
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }
    // The same on the simulated printer a scenario (JSON) describes.
    ArgList ScenarioArgs(const std::string& scenario, const ArgList& command, bool asJson = true) const {
        ArgList args = {"--simulate", "--scenario", ScenarioFile(scenario)};
        const ArgList rest = Args("", command, asJson);
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }
    // command, led by "--scenario FILE" when a scenario (JSON) is given.
    ArgList WithScenario(const std::string& scenario, const ArgList& command) const {
        ArgList args;
        if (!scenario.empty()) args = {"--scenario", ScenarioFile(scenario)};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }
    // Writes a scenario into the sandbox; the file's name.
    std::string ScenarioFile(const std::string& scenario) const {
        const std::string file = box.File("scenario.json");
        WriteFile(file, scenario);
        return file;
    }

    // Runs halvex-fix with args on the virtual clock.
    ProcessResult Run(const ArgList& args) const { return box.Run(args, VirtualClockEnv()); }
    // Runs command on the simulated printer of model, with JSON output.
    ProcessResult Run(const std::string& model, const ArgList& command) const { return Run(Args(model, command)); }
    // Runs halvex-fix with args, answering its boxes with the lines of answers.
    ProcessResult RunWithAnswers(const ArgList& args, const std::string& answers) const {
        const std::string file = box.File("answers.txt");
        WriteFile(file, answers);
        return box.RunWithInput(args, file, VirtualClockEnv());
    }

    // What a run printed on standard output, as JSON; a failed expectation when it is none.
    static nlohmann::json Parse(const ProcessResult& r) {
        nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << Describe(r);
        return j;
    }

    CliSandbox box;

private:
    static EnvOverrides VirtualClockEnv() { return {{"HALVEX_SIM_VIRTUAL_CLOCK", "1"}}; }
};

}  // namespace halvex::test
