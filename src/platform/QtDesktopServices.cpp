#include "platform/QtDesktopServices.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace quillet {

namespace {

QWidget* windowOf(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    return widget ? widget->window() : nullptr;
}

// A file dialog's one answer: the chosen files on acceptance, an empty list otherwise.
void answerOnce(QFileDialog* dialog, std::function<void(QList<QUrl>)> completion)
{
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        completion(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{});
    });
}

std::function<void(QList<QUrl>)> firstOf(std::function<void(std::optional<QUrl>)> completion)
{
    return [completion](QList<QUrl> urls) {
        completion(urls.isEmpty() ? std::nullopt : std::optional<QUrl>(urls.first()));
    };
}

// Dialogs live until answered; they delete themselves afterwards.
template <typename Dialog>
void presentDialog(Dialog* dialog, QWidget* parent)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
}

} // namespace

void QtDesktopServices::chooseFilesToOpen(const OpenPanelRequest& request,
                                          std::function<void(QList<QUrl>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                        : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    answerOnce(dialog, std::move(completion));
    presentDialog(dialog, parent);
}

void QtDesktopServices::chooseSaveDestination(const SavePanelRequest& request,
                                              std::function<void(std::optional<QUrl>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->selectFile(request.suggestedFileName);
    answerOnce(dialog, firstOf(std::move(completion)));
    presentDialog(dialog, parent);
}

void QtDesktopServices::chooseFolder(const FolderPanelRequest& request,
                                     std::function<void(std::optional<QUrl>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    answerOnce(dialog, firstOf(std::move(completion)));
    presentDialog(dialog, parent);
}

void QtDesktopServices::showAlert(const AlertRequest& request, std::function<void(int)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* box = new QMessageBox(parent);
    box->setText(request.title);
    box->setInformativeText(request.message);
    switch (request.style) {
    case AlertStyle::informational: box->setIcon(QMessageBox::Information); break;
    case AlertStyle::warning: box->setIcon(QMessageBox::Warning); break;
    case AlertStyle::critical: box->setIcon(QMessageBox::Critical); break;
    }
    if (!request.icon.isNull())
        box->setIconPixmap(request.icon.pixmap(64, 64));
    QList<QAbstractButton*> buttons;
    int cancelIndex = -1;
    for (int i = 0; i < request.buttons.size(); ++i) {
        const AlertButton& wanted = request.buttons[i];
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (wanted.role == ButtonRole::cancel) {
            role = QMessageBox::RejectRole;
            cancelIndex = i;
        } else if (wanted.role == ButtonRole::destructive) {
            role = QMessageBox::DestructiveRole;
        }
        QPushButton* button = box->addButton(wanted.title, role);
        if (i == 0)
            box->setDefaultButton(button);
        buttons.append(button);
    }
    if (cancelIndex >= 0)
        box->setEscapeButton(buttons[cancelIndex]);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, cancelIndex, completion] {
        const int index = buttons.indexOf(box->clickedButton());
        completion(index >= 0 ? index : cancelIndex);
    });
    presentDialog(box, parent);
}

void QtDesktopServices::promptForText(const TextPromptRequest& request,
                                      std::function<void(std::optional<QString>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(request.title);
    // The title is the prompt's own message: many window managers show no title on a dialog.
    dialog->setLabelText(request.message.isEmpty() ? request.title
                                                   : request.title + QLatin1Char('\n') + request.message);
    if (auto* label = dialog->findChild<QLabel*>()) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    if (request.hidesText)
        dialog->setTextEchoMode(QLineEdit::Password);
    else
        dialog->setTextValue(request.initialText);
    if (!request.confirmTitle.isEmpty())
        dialog->setOkButtonText(request.confirmTitle);
    if (!request.cancelTitle.isEmpty())
        dialog->setCancelButtonText(request.cancelTitle);
    if (auto* edit = dialog->findChild<QLineEdit*>()) {
        edit->setPlaceholderText(request.placeholder);
        // Room for a line of text.
        edit->setMinimumSize(260, 24);
    }
    if (!request.icon.isNull())
        dialog->setWindowIcon(request.icon);
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, completion](int result) {
        if (result == QDialog::Accepted)
            completion(dialog->textValue());
        else
            completion(std::nullopt);
    });
    presentDialog(dialog, parent);
}

std::optional<QString> QtDesktopServices::moveToTrash(const QString& path)
{
    QFile file(path);
    if (file.moveToTrash())
        return std::nullopt;
    return file.errorString();
}

void QtDesktopServices::revealInFileManager(const QList<QUrl>& files)
{
    if (files.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(service).value()) {
        QStringList uris;
        for (const QUrl& url : files)
            uris << url.toString(QUrl::FullyEncoded);
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service,
            QStringLiteral("ShowItems"));
        call << uris << QString();
        if (bus.send(call))
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
}

bool QtDesktopServices::openWithDefaultApplication(const QUrl& file)
{
    return QDesktopServices::openUrl(file);
}

bool QtDesktopServices::emailFile(const QUrl& file)
{
    // The path is passed as one argument, never through a shell.
    return QProcess::startDetached(QStringLiteral("xdg-email"),
                                   {QStringLiteral("--attach"), file.toLocalFile()});
}

void QtDesktopServices::copyFileToClipboard(const QUrl& file)
{
    auto* data = new QMimeData;
    data->setUrls({file});
    // File managers of the GNOME family paste a file from this record, not from the URL list.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArrayLiteral("copy\n") + file.toEncoded());
    data->setText(file.toLocalFile());
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace quillet
