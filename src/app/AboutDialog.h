// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 关于 Quillet: the program's name, version, what it is and its licence, standing over the window
// it was asked from. Shown without waiting (show(), not exec()); deletes itself when closed.

#include <QDialog>

namespace quillet {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // The licence line, also shown by the package's copyright file.
    static QString licenceText();

    static AboutDialog* present(QWidget* window);

private:
    explicit AboutDialog(QWidget* window);
};

} // namespace quillet
