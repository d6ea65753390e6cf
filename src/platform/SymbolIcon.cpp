// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SymbolIcon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QHash>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>

// Turns a named SVG resource into a one-colour pixmap: drawing() gives the parsed renderer and
// tinted() rasterises it at a size, scale and colour. Icons get there through an icon engine that
// picks the colour from the palette at each request, while paint() passes on the caller's colour.
// Both give up early on a name without a drawing. The table of parsed drawings is shared by every
// caller and has no lock.
static void initSymbolResources()
{
    // The macro declares a function, so it has to be used outside any namespace.
    Q_INIT_RESOURCE(symbols);
}

namespace quillet::SymbolIcon {

namespace {

QString resourcePath(const QString &name)
{
    initSymbolResources();
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

// Parsed once per name: the same symbols are asked for by many controls, and drawn again at
// every paint. Null for a name without a drawing.
std::shared_ptr<QSvgRenderer> drawing(const QString &name)
{
    // Left to the end of the process: it holds QObjects, and the application object goes first.
    static auto *parsed = new QHash<QString, std::shared_ptr<QSvgRenderer>>;
    // A stored null counts as found, so a missing or unreadable drawing is looked up once, not at
    // every paint.
    if (const auto found = parsed->constFind(name); found != parsed->cend())
        return found.value();
    std::shared_ptr<QSvgRenderer> renderer;
    if (const QString path = resourcePath(name); QFile::exists(path)) {
        renderer = std::make_shared<QSvgRenderer>(path);
        if (!renderer->isValid())
            renderer.reset();
    }
    parsed->insert(name, renderer);
    return renderer;
}

// The drawing at side × side points, in one colour laid over its alpha; kept in the pixmap
// cache, as a control asks for it at every paint. Null without a drawing.
QPixmap tinted(const QString &name, int side, qreal scale, const QColor &color)
{
    const std::shared_ptr<QSvgRenderer> renderer = drawing(name);
    if (!renderer || side <= 0)
        return {};
    // Everything that changes the pixels is in the key: side 16 at scale 2 in opaque black ends in
    // ":16:2:ff000000".
    const QString key = QStringLiteral("quillet-symbol:%1:%2:%3:%4").arg(name).arg(side).arg(scale).arg(color.rgba(), 0, 16);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(side, side) * scale);
    // Set before the painter opens, so drawing stays in points: side 16 at scale 2 is 32 × 32
    // pixels, still covered by a 16 × 16 rect.
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's content is undefined, and the tint below relies on the alpha being zero
    // outside the drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, QRectF(0, 0, side, side));
    // Keeps the fill only in proportion to the alpha already there, so the SVG's own colours
    // vanish and its soft edges stay.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, side, side), color);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

class TintedSymbolEngine final : public QIconEngine {
public:
    TintedSymbolEngine(QString name, qreal pointSize)
        : m_name(std::move(name)), m_pointSize(pointSize) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap tinted = render(rect.size(), dpr, mode, state);
        painter->drawPixmap(rect, tinted);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return render(size, scale, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // The nominal size and its double: 16 points offers 16 and 32.
        const int side = qRound(m_pointSize);
        return {QSize(side, side), QSize(side * 2, side * 2)};
    }

    QIconEngine *clone() const override { return new TintedSymbolEngine(m_name, m_pointSize); }
    QString key() const override { return QStringLiteral("QuilletSymbol"); }

private:
    static QColor tint(QIcon::Mode mode, QIcon::State state)
    {
        // Read at each request: after a palette change the new colour makes a new cache key, and
        // old pixmaps are not reused.
        const QPalette palette = QGuiApplication::palette();
        // Tested first, so a control both checked and disabled looks disabled.
        if (mode == QIcon::Disabled)
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        if (mode == QIcon::Selected || state == QIcon::On)
            return palette.color(QPalette::Active, QPalette::Highlight);
        return palette.color(QPalette::Active, QPalette::WindowText);
    }

    QPixmap render(const QSize &size, qreal scale, QIcon::Mode mode, QIcon::State state) const
    {
        return tinted(m_name, qMin(size.width(), size.height()), scale, tint(mode, state));
    }

    QString m_name;
    qreal m_pointSize;
};

} // namespace

QIcon icon(const QString &name, qreal pointSize)
{
    // Checked here because an icon that holds this engine would no longer be null.
    if (!drawing(name))
        return {};
    // The icon takes ownership of the engine.
    return QIcon(new TintedSymbolEngine(name, pointSize));
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    if (!drawing(name))
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = qRound(qMin(rect.width(), rect.height()));
    // Whole points, so the pixmap lands on the pixel grid and stays sharp.
    const QPointF topLeft(qRound(rect.center().x() - side / 2.0), qRound(rect.center().y() - side / 2.0));
    // A 21 × 16 rect at the origin gives side 16 and x = 10.5 − 8 = 2.5, rounded to 3.
    painter.drawPixmap(topLeft, tinted(name, side, dpr, color));
}

bool exists(const QString &name)
{
    // Looks for the file only, without parsing it.
    return QFile::exists(resourcePath(name));
}

QStringList names()
{
    initSymbolResources();
    QStringList result;
    // Four characters are cut, the ".svg" alone, as names hold dots themselves: "pencil.tip.svg"
    // gives "pencil.tip".
    for (const QString &file : QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}))
        result << file.chopped(4);
    return result;
}

} // namespace quillet::SymbolIcon
