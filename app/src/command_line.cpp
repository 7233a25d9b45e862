#include "velloran/app/command_line.h"

namespace velloran::app {

QString JoinArguments(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' '));
}

std::optional<QString> PathFromCommandLine(const QString& commandLine) {
    if (commandLine.isEmpty()) {
        return std::nullopt;
    }
    if (!commandLine.startsWith(QLatin1Char('"'))) {
        return commandLine;
    }
    // Taking away the first and the last character leaves nothing of a lone quote either.
    return commandLine.size() < 2 ? QString() : commandLine.mid(1, commandLine.size() - 2);
}

}  // namespace velloran::app
