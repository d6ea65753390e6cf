#include "app/ApplicationIcon.h"

#include <QFile>

static void initApplicationResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace quillet::ApplicationIcon {

QIcon image()
{
    initApplicationResources();
    const QString resource = QStringLiteral(":/quillet/ModernQuilletRuntime.svg");
    if (QFile::exists(resource)) {
        QIcon icon(resource);
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            return icon;
        if (!icon.pixmap(64, 64).isNull())
            return icon;
    }
    return QIcon::fromTheme(QStringLiteral("quillet"));
}

} // namespace quillet::ApplicationIcon
