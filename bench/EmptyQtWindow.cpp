// SPDX-License-Identifier: GPL-3.0-or-later
// The floor a Qt program starts from: one window with painted content and nothing else, which
// the whole-process figures are measured against.

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class PaintedWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        for (int line = 0; line < 30; ++line)
            painter.drawText(40, 40 + line * 18, QStringLiteral("The quick brown fox jumps over the lazy dog, line %1").arg(line + 1));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PaintedWindow window;
    window.resize(900, 650);
    window.show();
    return app.exec();
}
