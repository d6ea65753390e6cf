#pragma once
// Writes small searchable PDFs for tests.

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

namespace quillet::test {

// One page per entry of pageTexts, each page carrying its text.
inline void writeTextPdf(const QString& path, const QStringList& pageTexts,
                         QPageSize size = QPageSize(QPageSize::A4))
{
    QPdfWriter writer(path);
    writer.setPageSize(size);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    painter.setFont(font);
    for (int i = 0; i < pageTexts.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(72, 100), pageTexts[i]);
    }
}

inline void writeBlankPdf(const QString& path, int pages)
{
    QStringList texts;
    for (int i = 0; i < pages; ++i)
        texts << QStringLiteral("Page %1").arg(i + 1);
    writeTextPdf(path, texts);
}

} // namespace quillet::test
