#include "app/QuilletApp.h"

#include "model/ImageLoading.h"

#include <QApplication>
#include <vips/vips.h>

namespace quillet {

int QuilletApp::run(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const int status = app.exec();
    vips_shutdown();
    return status;
}

} // namespace quillet
