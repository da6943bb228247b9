#include <clocale>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return halvex::RunCli(argc, argv);
}
