#include "Library/RecordingDetailDialogPresenter.h"

#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Platform/DialogAnswer.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>

namespace vell {

QCoro::Task<bool> RecordingDetailDialogPresenter::confirmDelete(QWidget* context, bool permanently)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning,
        permanently ? LibraryTr::tr("Delete this recording permanently?")
                    : LibraryTr::tr("Move this recording to trash?"),
        permanently ? LibraryTr::tr("This action cannot be undone.")
                    : LibraryTr::tr("You can restore it later from Trash."),
        QMessageBox::NoButton, window);
    box->setTextFormat(Qt::PlainText);
    putQuestionInText(box);
    QPushButton* confirm
        = box->addButton(permanently ? LibraryTr::tr("Delete Permanently") : LibraryTr::tr("Move to Trash"),
            QMessageBox::DestructiveRole);
    //: Recording page: button of the delete question that keeps the recording
    box->addButton(LibraryTr::tr("Cancel"), QMessageBox::RejectRole);
    QPointer<QMessageBox> guard(box);
    co_await openUntilAnswered(box);
    co_return guard && guard->clickedButton() == confirm;
}

QCoro::Task<std::optional<QString>> RecordingDetailDialogPresenter::chooseExportFile(
    QWidget* context, QString proposedName, QString extension)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new QFileDialog(window, LibraryTr::tr("Export Recording"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (const QString filter = exportNameFilter(extension); !filter.isEmpty())
        dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(proposedName);
    co_return co_await chosenFile(dialog);
}

QString RecordingDetailDialogPresenter::exportNameFilter(const QString& extension)
{
    // The dialog's choice of types shows the name alone, so a filter needs
    // one: the kind of file the desktop knows for the extension, in the
    // interface's language. An extension it does not know gets no filter.
    const QMimeType type
        = QMimeDatabase().mimeTypeForFile(QStringLiteral("export.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return {};
    return type.comment() + QStringLiteral(" (*.") + extension + QLatin1Char(')');
}

QUrl RecordingDetailDialogPresenter::mailLink(const QUrl& link)
{
    const QByteArray body = QUrl::toPercentEncoding(link.toString(QUrl::FullyEncoded));
    return QUrl(QStringLiteral("mailto:?body=") + QString::fromLatin1(body), QUrl::StrictMode);
}

QMenu* RecordingDetailDialogPresenter::makeShareMenu(const QUrl& link, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("recording-detail-share-menu"));
    QAction* browser = menu->addAction(LibraryTr::tr("Open in Browser"));
    browser->setObjectName(QStringLiteral("share-open-in-browser"));
    // Only web links open in the browser; anything else the service sent is
    // offered by mail alone.
    browser->setEnabled(link.scheme() == QLatin1String("https"));
    QObject::connect(browser, &QAction::triggered, menu, [link] { QDesktopServices::openUrl(link); });
    QAction* mail = menu->addAction(LibraryTr::tr("Send by E-mail"));
    mail->setObjectName(QStringLiteral("share-send-by-mail"));
    QObject::connect(mail, &QAction::triggered, menu, [link] { QDesktopServices::openUrl(mailLink(link)); });
    return menu;
}

void RecordingDetailDialogPresenter::showShareMenu(QWidget* anchor, QUrl link)
{
    if (!anchor)
        return;
    QMenu* menu = makeShareMenu(link, anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Under a button, like a button's own menu; from the middle of anything larger.
    const bool isButton = qobject_cast<QAbstractButton*>(anchor) != nullptr;
    menu->popup(anchor->mapToGlobal(isButton ? anchor->rect().bottomLeft() : anchor->rect().center()));
}

void RecordingDetailDialogPresenter::copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vell
