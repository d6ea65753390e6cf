// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's options. `--help`/`-h` and `--version` are answered before anything else starts
// (no display, no contact with a running instance); `--new-window` asks for a window of its own;
// `--` ends the options; every other option is dropped. Needs no application object.

#include <QString>
#include <QStringList>
#include <optional>

namespace quillet::CommandLineOptions {

enum class Request { openFiles, showHelp, showVersion };

// What the arguments (the program path first) ask for: the first of --help, -h or --version
// before "--" decides.
Request request(const QStringList& arguments);

// Whether --new-window comes before "--": the files, or an empty window, open in a window of
// their own, in the running instance if there is one.
bool asksForNewWindow(const QStringList& arguments);

// The arguments that may name files, in order: every argument after the program path that is not
// an option, and everything after the first "--".
QStringList fileArguments(const QStringList& arguments);

QString helpText();
// "Quillet <version>".
QString versionText();

// Prints the help or the version on standard output and gives the exit status when the arguments
// ask for either; nothing otherwise.
std::optional<int> answerInformationRequest(int argc, char** argv);

} // namespace quillet::CommandLineOptions
