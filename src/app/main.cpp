#include "app/CommandLineOptions.h"
#include "app/QuilletApp.h"

int main(int argc, char** argv)
{
    if (const std::optional<int> status = quillet::CommandLineOptions::answerInformationRequest(argc, argv))
        return *status;
    return quillet::QuilletApp::run(argc, argv);
}
