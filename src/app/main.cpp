#include "app/QuilletApp.h"

int main(int argc, char** argv)
{
    return quillet::QuilletApp::run(argc, argv);
}
