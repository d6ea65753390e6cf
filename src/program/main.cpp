// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLineOptions.h"
#include "app/GraphicalSession.h"
#include "app/QuilletApp.h"
#include "platform/AddressSpace.h"

// Answers an information request before requiring a graphical session, so that works without one;
// the application runs only if neither step ends the process.
int main(int argc, char** argv)
{
    quillet::AddressSpace::fitThreadsUnderLimit();
    if (const std::optional<int> status = quillet::CommandLineOptions::answerInformationRequest(argc, argv))
        return *status;
    if (!quillet::GraphicalSession::require(argc, argv))
        return 1;
    return quillet::QuilletApp::run(argc, argv);
}
