// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtDesktopServices.h"

#include "platform/DialogWindow.h"
#include "platform/FreedesktopTrash.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string.h>
#include <utility>

namespace quillet {

namespace {

// Puts requests for file panels, alerts, text prompts, printing, progress and desktop actions to
// the user or the desktop through Qt. File panels, alerts, prompts and print dialogs are built
// over the requesting widget's top-level window, have their finished signal tied to the caller's
// completion, and go to presentDialog(), which returns at once. The answer comes later from the
// event loop, so the connections hold copies of what they need from the request. Progress works
// differently: the caller owns a ProgressSheet, and destroying it takes the dialog away.
QWidget* windowOf(QWidget* widget)
{
    return widget ? widget->window() : nullptr;
}

// A file dialog's one answer: the chosen files on acceptance, an empty list otherwise.
void answerOnce(QFileDialog* dialog, std::function<void(QList<QUrl>)> completion)
{
    // finished is emitted for a rejection as well as an acceptance, so cancelling also reaches the
    // completion.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        completion(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{});
    });
}

// Adapts a completion for one file to the list that answerOnce() delivers: an empty list, meaning
// cancelled, becomes nullopt.
std::function<void(QList<QUrl>)> firstOf(std::function<void(std::optional<QUrl>)> completion)
{
    return [completion](QList<QUrl> urls) {
        completion(urls.isEmpty() ? std::nullopt : std::optional<QUrl>(urls.first()));
    };
}

// The extensions a name filter such as "JPEG (*.jpg *.jpeg)" names, without their "*.".
QStringList extensionsOf(const QString& nameFilter)
{
    // The last pair of parentheses counts, so a type's name may hold a pair of its own: "Photo
    // (HDR) (*.hdr *.exr)" gives hdr and exr.
    const qsizetype open = nameFilter.lastIndexOf(u'(');
    const qsizetype close = nameFilter.lastIndexOf(u')');
    QStringList extensions;
    if (open < 0 || close < open)
        return extensions;
    // A bare "*", as in "All files (*)", names no extension and is passed over, so such a filter
    // gives an empty list.
    for (const QString& pattern : nameFilter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts))
        if (pattern.startsWith(QStringLiteral("*.")))
            extensions << pattern.mid(2);
    return extensions;
}

// A save panel shows the type of the suggested name, and a name typed without an extension gets
// the chosen type's, as it would on any desktop: the format written follows the extension.
void offerTypesOf(QFileDialog* dialog, const QStringList& nameFilters, const QString& suggestedFileName)
{
    const QString suggestedSuffix = QFileInfo(suggestedFileName).suffix();
    // Kept by the filter's slot, which outlives this call.
    const auto matching = [suggestedSuffix](const QString& filter) {
        return extensionsOf(filter).contains(suggestedSuffix, Qt::CaseInsensitive);
    };
    // When no filter names the suggested suffix, the dialog keeps the filter it already shows.
    if (const auto found = std::find_if(nameFilters.begin(), nameFilters.end(), matching); found != nameFilters.end())
        dialog->selectNameFilter(*found);
    // The suggested suffix wins over the filter's first one when both belong to the type: for
    // "photo.jpeg" and "JPEG (*.jpg *.jpeg)" the default is jpeg, not jpg. Switching to "PNG
    // (*.png)" makes it png, and a filter without extensions leaves a typed name as it is.
    const auto useSuffixOf = [dialog, suggestedSuffix, matching](const QString& filter) {
        const QStringList extensions = extensionsOf(filter);
        if (extensions.isEmpty())
            dialog->setDefaultSuffix(QString());
        else
            dialog->setDefaultSuffix(matching(filter) ? suggestedSuffix : extensions.first());
    };
    // Called once by hand for the filter selected so far, because the connection below reports
    // only later choices.
    useSuffixOf(dialog->selectedNameFilter());
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, useSuffixOf);
}

// A widget shown with WA_DontShowOnScreen still counts as visible to Qt, so isVisible() alone
// would take a window laid out off screen for one the user can see.
bool isOnScreen(const QWidget* window)
{
    return window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen);
}

// A dialog opened over a window that is not on screen yet (one laid out off screen until its
// first file is shown) ends up behind it once the window appears: it opens when the window does.
class OpenWhenShown : public QObject {
public:
    // The window owns this helper, so a window destroyed before it is ever shown takes the helper
    // with it.
    OpenWhenShown(QDialog* dialog, QWidget* window)
        : QObject(window)
        , m_dialog(dialog)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    // Watches for the window's Show event and opens the dialog one pass of the event loop later.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            // After the window's own mapping has been asked for.
            QTimer::singleShot(0, this, [this] {
                // A Show event also comes when the window is shown off screen, and the window may
                // be hidden again before the timer fires. The helper then stays in place and waits
                // for the next Show.
                if (!m_window || !isOnScreen(m_window))
                    return;
                // The dialog can be gone by now, for instance an alert dismissed while it waited;
                // then just the helper is dropped.
                if (m_dialog)
                    m_dialog->open();
                deleteLater();
            });
        // False lets the event go on to the window; the filter only observes.
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_window;
};

// Dialogs live until answered; they delete themselves afterwards.
void presentDialog(QDialog* dialog, QWidget* parent)
{
    // Nobody else deletes these dialogs: the functions that build them keep no pointer once they
    // return.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (parent && !isOnScreen(parent))
        new OpenWhenShown(dialog, parent);
    else
        dialog->open();
}

// Dynamic property that marks an alert with its request's kind, so that a later alert of the same
// kind can find and replace it.
const char* const alertKindProperty = "quilletAlertKind";

// The alerts of this kind still up over the window (or free-standing), shown or waiting.
void dismissAlertsOfKind(const QString& kind, QWidget* parent)
{
    // An alert without a kind replaces nothing, and boxes without the property are left alone.
    if (kind.isEmpty())
        return;
    QList<QMessageBox*> boxes;
    if (parent) {
        // showAlert() makes its boxes direct children of the window, so a deeper search is not
        // needed and could reach boxes that belong to other widgets.
        boxes = parent->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly);
    } else {
        // Free-standing alerts have no parent to search from, so they are picked out of the
        // application's top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && !box->parentWidget())
                boxes.append(box);
    }
    for (QMessageBox* box : boxes) {
        if (box->property(alertKindProperty).toString() != kind)
            continue;
        // The mark goes first: reject() runs the old alert's completion right here, and if that
        // shows another alert of this kind, the search must not find this box again.
        box->setProperty(alertKindProperty, QVariant());
        box->reject();
        // A box still waiting for its window was never shown, so its deletion is asked for here
        // rather than left to closing; asking twice does no harm in Qt.
        box->deleteLater();
    }
}

// Overwrites the characters when this string is their only holder, then empties it.
void wipe(QString& text)
{
    // On a shared string data() would make a copy first, and the zeros would land in that copy.
    // explicit_bzero() is used because a compiler may drop a plain memset() of memory that is not
    // read again.
    if (!text.isEmpty() && text.isDetached())
        explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// Overwrites the characters wherever this string's buffer is shared: for the prompt's own
// copies of what was typed, which no one else holds.
void overwriteShared(const QString& text)
{
    // constData() does not detach, so the zeros reach the buffer that the other holders see as
    // well. isMutable() leaves out strings with no allocated buffer behind them, such as literals,
    // which may lie in read-only memory.
    if (!text.isEmpty() && text.data_ptr().isMutable())
        explicit_bzero(const_cast<QChar*>(text.constData()), size_t(text.size()) * sizeof(QChar));
}

// The field's text and the dialog's copy of it, overwritten and dropped with the field's undo
// steps.
void wipeTypedText(QInputDialog* dialog)
{
    if (auto* edit = dialog->findChild<QLineEdit*>()) {
        // Overwriting comes before setText(), which would otherwise let go of the buffer with the
        // characters still in it.
        overwriteShared(edit->text());
        edit->setText(QString());
    }
    overwriteShared(dialog->textValue());
    dialog->setTextValue(QString());
}

} // namespace

// The completion gets the chosen files, or an empty list when the user cancels.
void QtDesktopServices::chooseFilesToOpen(const OpenPanelRequest& request,
                                          std::function<void(QList<QUrl>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Both modes accept only files that exist; they differ in whether one or several can be
    // picked.
    dialog->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                        : QFileDialog::ExistingFile);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    answerOnce(dialog, std::move(completion));
    presentDialog(dialog, parent);
}

// The completion gets the one destination, or nullopt when the user cancels.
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
    // Without filters there is no type to take an extension from, so a name typed without one
    // stays that way.
    if (!request.nameFilters.isEmpty())
        offerTypesOf(dialog, request.nameFilters, request.suggestedFileName);
    answerOnce(dialog, firstOf(std::move(completion)));
    presentDialog(dialog, parent);
}

void QtDesktopServices::chooseFolder(const FolderPanelRequest& request,
                                     std::function<void(std::optional<QUrl>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* dialog = new QFileDialog(parent, request.title);
    // Directory mode makes the answer a folder; it arrives through firstOf() as one URL or
    // nullopt.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    answerOnce(dialog, firstOf(std::move(completion)));
    presentDialog(dialog, parent);
}

// The completion gets a position in request.buttons, whatever order the desktop's style lays the
// buttons out in.
void QtDesktopServices::showAlert(const AlertRequest& request, std::function<void(int)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    // Done before the new box exists, so the search cannot find it. The completion of an alert
    // replaced this way runs during this call, with that alert's cancel index.
    dismissAlertsOfKind(request.kind, parent);
    auto* box = new QMessageBox(parent);
    DialogWindow::dress(box, parent);
    if (!request.kind.isEmpty())
        box->setProperty(alertKindProperty, request.kind);
    box->setText(DialogWindow::wrappedAtPunctuation(request.title));
    box->setInformativeText(DialogWindow::wrappedAtPunctuation(request.message));
    switch (request.style) {
    case AlertStyle::informational: box->setIcon(QMessageBox::Information); break;
    case AlertStyle::warning: box->setIcon(QMessageBox::Warning); break;
    case AlertStyle::critical: box->setIcon(QMessageBox::Critical); break;
    }
    if (!request.icon.isNull())
        box->setIconPixmap(request.icon.pixmap(64, 64));
    QList<QAbstractButton*> buttons;
    // Stays -1 when no button has the cancel role; if several have it, the last one counts.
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
        // The first button requested is the one the Return key presses.
        if (i == 0)
            box->setDefaultButton(button);
        buttons.append(button);
    }
    // Ties the Escape key and the title bar's close button to the cancel button, so they give the
    // same answer as clicking it.
    if (cancelIndex >= 0)
        box->setEscapeButton(buttons[cancelIndex]);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, cancelIndex, completion] {
        // With the buttons Save, Discard and Cancel, a click on Discard gives 1. A box closed by
        // reject() has no clicked button, so the lookup gives -1 and the cancel index 2 is
        // reported instead; without a cancel button the completion gets -1.
        const int index = buttons.indexOf(box->clickedButton());
        completion(index >= 0 ? index : cancelIndex);
    });
    presentDialog(box, parent);
}

// The completion gets the text, which may be empty, or nullopt when the user cancels.
void QtDesktopServices::promptForText(const TextPromptRequest& request,
                                      std::function<void(std::optional<QString>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    auto* dialog = new QInputDialog(parent);
    DialogWindow::dress(dialog, parent);
    // The title is the prompt's own message: many window managers show no title on a dialog.
    dialog->setLabelText(request.message.isEmpty() ? request.title
                                                   : request.title + QLatin1Char('\n') + request.message);
    // QInputDialog has no accessor for its label or its field, so both are looked up as child
    // widgets; if one is not found, its adjustments are skipped.
    if (auto* label = dialog->findChild<QLabel*>()) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    // A prompt that hides its text starts out empty: initialText is used only when the text can be
    // read.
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
        // The longest password a PDF takes is 127 bytes; the field counts characters.
        if (request.hidesText)
            edit->setMaxLength(127);
    }
    if (!request.icon.isNull())
        dialog->setWindowIcon(request.icon);
    // Copied out because the request is a reference that may be gone by the time the user answers.
    const bool secret = request.hidesText;
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, completion, secret](int result) {
        if (!secret) {
            // Text that is not secret needs no wiping and goes straight to the completion.
            completion(result == QDialog::Accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt);
            return;
        }
        // The answer is a copy of its own, wiped once the completion has taken what it needs;
        // what the dialog holds is wiped before.
        std::optional<QString> answer;
        if (result == QDialog::Accepted) {
            const QString typed = dialog->textValue();
            // Built from the raw characters to get a buffer of its own. A plain copy would share
            // the dialog's buffer, and wipeTypedText() would turn the answer into zeros before the
            // completion saw it.
            answer = QString(typed.constData(), typed.size());
        }
        // Runs after a cancel too, since the field may hold a partly typed password.
        wipeTypedText(dialog);
        completion(answer);
        // If the completion kept a copy that shares this buffer, wipe() sees that the string is
        // not detached and leaves the characters to that holder.
        if (answer)
            wipe(*answer);
    });
    presentDialog(dialog, parent);
}

namespace {

// A progress dialog the user cannot dismiss; only its stop button (when it has one) ends it.
class ProgressDialog final : public QDialog {
public:
    using QDialog::QDialog;
    // Called at most once; empty from then on, or from the start when the caller passed nothing.
    std::function<void()> onStop;

    // The stop button, the Escape key and the title bar's close button all end up here.
    // QDialog::reject() is deliberately not called, so the dialog stays up until its
    // QtProgressSheet is destroyed.
    void reject() override
    {
        // The callback is moved out before it runs, so a second click does nothing. It may also
        // destroy the sheet, whose destructor clears onStop, without destroying the function being
        // run.
        if (onStop)
            std::exchange(onStop, {})();
    }
};

// Holds the window's input at once through an unseen window-modal dialog (the way a native
// dialog blocks its window), and makes the dialog visible once the work has lasted the delay.
class QtProgressSheet final : public ProgressSheet {
public:
    // Builds the dialog at once but leaves showing it to the timer below, so work that ends within
    // the delay never flashes a dialog.
    QtProgressSheet(const ProgressRequest& request, std::function<void()> onStop)
    {
        QWidget* parent = windowOf(request.parentWindow);
        dialog = new ProgressDialog(parent);
        DialogWindow::dress(dialog, parent);
        // Without a window there is no input to hold back, so the dialog blocks nothing.
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
        dialog->onStop = std::move(onStop);
        auto* layout = new QVBoxLayout(dialog);
        label = new QLabel(DialogWindow::wrappedAtPunctuation(request.text), dialog);
        label->setMinimumWidth(280);
        layout->addWidget(label);
        bar = new QProgressBar(dialog);
        // Moving to and fro until the work says how far it is.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        layout->addWidget(bar);
        if (!request.stopTitle.isEmpty()) {
            auto* buttons = new QDialogButtonBox(dialog);
            QPushButton* stop = buttons->addButton(request.stopTitle, QDialogButtonBox::RejectRole);
            // reject() is virtual, so the click reaches ProgressDialog's version.
            QObject::connect(stop, &QPushButton::clicked, dialog, &QDialog::reject);
            layout->addWidget(buttons);
        }
        // Shown off screen, the dialog is already modal for its window though nothing is drawn.
        // Without a parent there is nothing to block, and the dialog first shows when the timer
        // fires.
        if (parent) {
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            dialog->show();
        }
        QPointer<ProgressDialog> shown(dialog);
        // A delay of zero or less shows the dialog on the next pass of the event loop.
        QTimer::singleShot(std::max(0, request.delayMilliseconds), dialog, [shown] {
            if (!shown)
                return;
            // The attribute is looked at when a widget is shown, so the dialog has to be hidden
            // and shown again to appear on screen.
            shown->hide();
            shown->setAttribute(Qt::WA_DontShowOnScreen, false);
            shown->show();
        });
    }

    ~QtProgressSheet() override
    {
        // Null when the parent window was destroyed first and took the dialog with it.
        if (dialog) {
            // Cleared first, so that nothing during the teardown can report a stop to the caller.
            dialog->onStop = {};
            dialog->hide();
            // Not a plain delete, because the sheet may be destroyed from inside the dialog's own
            // stop button click.
            dialog->deleteLater();
        }
    }

    void setText(const QString& text) override
    {
        if (label)
            label->setText(DialogWindow::wrappedAtPunctuation(text));
    }

    // The first call with a known total turns the to-and-fro bar into a measured one.
    void setProgress(int done, int total) override
    {
        // A total of zero must not reach setRange(), where 0 to 0 means an unknown length.
        if (!bar || total <= 0)
            return;
        bar->setRange(0, total);
        // QProgressBar ignores a value outside its range, so 12 of 10 is shown as 10 rather than
        // dropped.
        bar->setValue(std::clamp(done, 0, total));
    }

private:
    // The window owns the dialog, and the dialog owns the label and the bar. If the window goes
    // first, these pointers become null and the setters do nothing.
    QPointer<ProgressDialog> dialog;
    QPointer<QLabel> label;
    QPointer<QProgressBar> bar;
};

} // namespace

namespace {
// Shared, because the print dialogs hold only a plain pointer to the printer, and an accepted
// setup goes on using it after the dialog is gone.
std::shared_ptr<QPrinter> printerFor(const PrintRequest& request)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(request.documentName);
    // At least one page, so that a count of zero does not give the range 1 to 0.
    printer->setFromTo(1, std::max(1, request.pageCount));
    return printer;
}

// What the print dialog left in the printer: the pages, in the order they come out.
PrintSetup setupOf(const std::shared_ptr<QPrinter>& printer, int pageCount, int currentPage)
{
    pageCount = std::max(1, pageCount);
    int first = 1;
    int last = pageCount;
    // A first page of 0 means that no range was set, and the whole document is printed.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = std::clamp(printer->fromPage(), 1, pageCount);
        // Pages 3 to 20 of a 10-page document become 3 to 10. A last page before the first, such
        // as 5 to 2, is raised to 5, so one page is printed.
        last = std::clamp(printer->toPage() > 0 ? printer->toPage() : pageCount, first, pageCount);
    } else if (printer->printRange() == QPrinter::CurrentPage) {
        first = last = std::clamp(currentPage, 1, pageCount);
    }
    PrintSetup setup;
    // The dialog counts pages from 1, the setup from 0: pages 3 to 5 are stored as 2, 3, 4.
    for (int page = first; page <= last; ++page)
        setup.pages.append(page - 1);
    // Reversed before the copies are added, so each collated copy comes out last page first.
    if (printer->pageOrder() == QPrinter::LastPageFirst)
        std::reverse(setup.pages.begin(), setup.pages.end());
    // Copies the printer cannot make itself (a file has none) are pages of their own.
    if (!printer->supportsMultipleCopies() && printer->copyCount() > 1) {
        // Two copies of pages 0 and 1 become 0, 1, 0, 1 when collated and 0, 0, 1, 1 when not.
        const QList<int> once = std::exchange(setup.pages, {});
        const int copies = printer->copyCount();
        if (printer->collateCopies()) {
            for (int copy = 0; copy < copies; ++copy)
                setup.pages.append(once);
        } else {
            for (int page : once)
                setup.pages.append(QList<int>(copies, page));
        }
    }
    // The lambda holds a plain pointer, so abort may be called only while setup.device or another
    // holder keeps the printer alive.
    setup.abort = [device = printer.get()] { device->abort(); };
    setup.device = printer;
    return setup;
}
} // namespace

// The completion gets the pages and the printer as the user left them, or nullopt after a cancel.
void QtDesktopServices::choosePrintSetup(const PrintRequest& request,
                                         std::function<void(std::optional<PrintSetup>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    const std::shared_ptr<QPrinter> printer = printerFor(request);
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setWindowTitle(QStringLiteral("打印"));
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                       | QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintShowPageSize
                       | QAbstractPrintDialog::PrintCollateCopies);
    // Keeps the page numbers the user can enter within the document.
    dialog->setMinMax(1, std::max(1, request.pageCount));
    // The lambda's copy of the printer keeps it alive while the dialog is open; setupOf() then
    // passes it on in the setup.
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, request, completion](int result) {
        if (result == QDialog::Accepted)
            completion(setupOf(printer, request.pageCount, request.currentPage));
        else
            completion(std::nullopt);
    });
    presentDialog(dialog, parent);
}

// paint may run several times, since the preview asks for its pages again whenever it has to lay
// them out anew; the completion is for the actual print.
void QtDesktopServices::showPrintPreview(const PrintRequest& request, std::function<void(QPagedPaintDevice&)> paint,
                                         std::function<void(std::optional<PrintSetup>)> completion)
{
    QWidget* parent = windowOf(request.parentWindow);
    const std::shared_ptr<QPrinter> printer = printerFor(request);
    auto* dialog = new QPrintPreviewDialog(printer.get(), parent);
    dialog->setWindowTitle(QStringLiteral("打印预览"));
    // Shared by the two connections below, so that closing the preview after printing does not
    // report a cancel as well.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [printer, request, paint, completion, answered](QPrinter* target) {
        // The preview records its pages; the print button hands the printer over instead, whose
        // pages are painted off the main thread.
        if (target->paintEngine() && target->paintEngine()->type() == QPaintEngine::Picture) {
            paint(*target);
            return;
        }
        *answered = true;
        // The flag is already set here, so a finished signal that comes while the completion runs
        // stays silent.
        completion(setupOf(printer, request.pageCount, request.currentPage));
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [completion, answered] {
        // A preview closed without printing finds the flag false and reports nullopt; after a
        // print it is true and nothing more is said.
        if (!std::exchange(*answered, true))
            completion(std::nullopt);
    });
    presentDialog(dialog, parent);
}

// The caller keeps the sheet for as long as the work lasts and ends the progress by letting go of
// it.
std::unique_ptr<ProgressSheet> QtDesktopServices::beginProgress(const ProgressRequest& request,
                                                                std::function<void()> onStop)
{
    return std::make_unique<QtProgressSheet>(request, std::move(onStop));
}

std::optional<PlatformFailure> QtDesktopServices::moveToTrash(const QString& path)
{
    return FreedesktopTrash::moveToTrash(path);
}

std::optional<PlatformFailure> QtDesktopServices::restoreFromTrash(const QString& originalPath)
{
    return FreedesktopTrash::restore(originalPath);
}

// Asks the desktop's file manager to show the files selected, and otherwise opens a folder without
// a selection.
void QtDesktopServices::revealInFileManager(const QList<QUrl>& files)
{
    if (files.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // send() does not wait for a reply, so a call that nobody answers would go unnoticed; the
    // service is looked up first.
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(service).value()) {
        QStringList uris;
        // Fully encoded, as the service expects URIs: a space in a file name is sent as %20.
        for (const QUrl& url : files)
            uris << url.toString(QUrl::FullyEncoded);
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service,
            QStringLiteral("ShowItems"));
        call << uris << QString();
        if (bus.send(call))
            return;
    }
    // Only the first file's folder is opened: for /home/a/pic.png that is /home/a.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
}

// Goes to the desktop without the mayOpenURL() check that openURL() makes.
bool QtDesktopServices::openWithDefaultApplication(const QUrl& file)
{
    return QDesktopServices::openUrl(file);
}

// A URL that mayOpenURL() turns down gives false, the same answer as one the desktop could not
// open.
bool QtDesktopServices::openURL(const QUrl& url)
{
    return mayOpenURL(url) && QDesktopServices::openUrl(url);
}

// True means that xdg-email was started, not that a message was written or sent.
bool QtDesktopServices::emailFile(const QUrl& file)
{
    // The path is passed as one argument, never through a shell.
    return QProcess::startDetached(QStringLiteral("xdg-email"),
                                   {QStringLiteral("--attach"), file.toLocalFile()});
}

void QtDesktopServices::copyFileToClipboard(const QUrl& file)
{
    // Offers the file in three forms, so that the receiving program can take the one it
    // understands: a URL list, the file manager record and plain text.
    auto* data = new QMimeData;
    data->setUrls({file});
    // File managers of the GNOME family paste a file from this record, not from the URL list.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArrayLiteral("copy\n") + file.toEncoded());
    // Pasted into a text field, the file comes out as its path.
    data->setText(file.toLocalFile());
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace quillet
