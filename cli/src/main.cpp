// velloran-cli: the overwrite engine as a command, for scripts and for measuring it.

#include <clocale>
#include <span>

#include "velloran/cli/run_command.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/translation.h"

int main(int argc, char** argv) {
    // Before anything is opened: a closed stderr must not become the file being overwritten.
    if (!velloran::OpenStandardDescriptors()) {
        return 1;  // Not done, as the command says it.
    }
    std::setlocale(LC_ALL, "");
    velloran::BindTranslations();
    return velloran::cli::RunCommand(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
