#include "app/QuilletApp.h"

#include <QApplication>
#include <vips/vips.h>

namespace quillet {

int QuilletApp::run(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_cache_set_max(0);
    const int status = app.exec();
    vips_shutdown();
    return status;
}

} // namespace quillet
