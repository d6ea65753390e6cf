/*
 * Starts the application only once the graphical session check passes.
 */
#include "app/GraphicalSession.h"
#include "app/QuilletApp.h"

int main(int argc, char** argv)
{
    if (!quillet::GraphicalSession::require(argc, argv))
        return 1;
    return quillet::QuilletApp::run(argc, argv);
}
