// Prints the model names --simulate takes, one a line, for the command-line tool's completion:
// a model's display name without its brand ("G250"), or its whole display name where the short
// one is missing or picks another row. A row no name picks (the second V17) is left out.
#include <cstdio>
#include <set>
#include <string>

#include "models/models.h"
#include "platform/text.h"

int main() {
    std::set<std::string> names;
    for (int row = 0; row < halvex::kModelRows; ++row) {
        const std::wstring display = halvex::GetModelDisplayName(row);
        const size_t space = display.find(L' ');
        std::string name = halvex::WideToUtf8(space == std::wstring::npos ? display : display.substr(space + 1));
        if (halvex::FindModelByName(name) != row) name = halvex::WideToUtf8(display);
        if (halvex::FindModelByName(name) == row) names.insert(name);
    }
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
}
