#include <clocale>

#include "cli/cli_app.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    halvex::UseUtf8Console();  // texts and JSON are written in UTF-8
    return halvex::RunCli(argc, argv);
}
