/*
 * Turns signals from the shared StorageFailures object into a title and a sentence for the user.
 * Both kinds of signal end in show(), which picks one way out: the injected function, else a
 * desktop notification, else a message box. The texts are static and need no instance.
 */
#include "Shell/StorageFailureNotice.h"

#include "Platform/FreedesktopNotifier.h"
#include "UI/DialogFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

namespace vell {

namespace {

// Gives the texts the translation context "StorageFailureNotice"; the tr() from Q_OBJECT would
// look them up under "vell::StorageFailureNotice".
struct StorageFailureNoticeTr {
    Q_DECLARE_TR_FUNCTIONS(StorageFailureNotice)
};

// A path as the user knows it: the home folder as "~".
QString shownPath(const QString& path)
{
    QString shown = QDir::toNativeSeparators(path);
    const QString home = QDir::homePath();
    // The slash after home keeps a sibling folder whole: with home /home/ann, /home/ann/data
    // becomes ~/data but /home/anna stays. A home of "/" is never shortened.
    if (home != QLatin1String("/") && (shown == home || shown.startsWith(home + QLatin1Char('/'))))
        shown = QLatin1Char('~') + shown.mid(home.size());
    return shown;
}

} // namespace

StorageFailureNotice::StorageFailureNotice(Show show, QObject* parent)
    : QObject(parent)
    , m_show(std::move(show))
{
    connect(&StorageFailures::shared(), &StorageFailures::saveFailed, this, &StorageFailureNotice::tell);
    // With this object as context, the connection ends when it is destroyed, so the lambda never
    // uses a dangling pointer.
    connect(&StorageFailures::shared(), &StorageFailures::fileSetAside, this,
        [this](StorageFailures::Data data, const QString& keptAs) {
            this->show(setAsideTitle(), setAsideSentence(data, keptAs));
        });
}

QString StorageFailureNotice::title()
{
    return StorageFailureNoticeTr::tr("VellDesk cannot save your data");
}

QString StorageFailureNotice::sentence(StorageFailures::Data data, const QString& folder)
{
    const QString shown = shownPath(folder);
    switch (data) {
    case StorageFailures::Data::signIn:
        return StorageFailureNoticeTr::tr(
            "Your sign-in cannot be saved in %1, so you will be signed out when VellDesk quits. Check that the "
            "folder can be written.")
            .arg(shown);
    case StorageFailures::Data::settings:
        return StorageFailureNoticeTr::tr(
            "Settings cannot be saved in %1: changes last until VellDesk quits. Check that the folder can be written.")
            .arg(shown);
    // Leaves the switch for the sentence below, which also serves a value that matches no case.
    case StorageFailures::Data::dictations:
        break;
    }
    return StorageFailureNoticeTr::tr(
        "Dictations cannot be saved in %1: they are kept only until VellDesk quits. Check that the folder can be "
        "written.")
        .arg(shown);
}

QString StorageFailureNotice::setAsideTitle()
{
    return StorageFailureNoticeTr::tr("VellDesk settings were reset");
}

QString StorageFailureNotice::setAsideSentence(StorageFailures::Data, const QString& keptAs)
{
    // Only the settings file is announced so.
    return StorageFailureNoticeTr::tr("Your settings could not be read, so VellDesk started with the defaults; the "
                                      "damaged file is kept as %1.")
        .arg(shownPath(keptAs));
}

void StorageFailureNotice::tell(StorageFailures::Data data, const QString& folder)
{
    show(title(), sentence(data, folder));
}

void StorageFailureNotice::show(const QString& title, const QString& body)
{
    if (m_show) {
        m_show(title, body);
        return;
    }
    // A true result ends here, so the user does not get both the notification and the box.
    if (FreedesktopNotifier().notify(title, body))
        return;
    // On the heap because show() returns at once; closing deletes it. If the window is gone,
    // m_window is null and the box has no parent.
    auto* box = new QMessageBox(QMessageBox::Warning, title, body, QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("mac-storage-failure-alert"));
    ui::frameAsDialog(box);
    // Keeps a path holding "<" or "&" from being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace vell

#include "moc_StorageFailureNotice.cpp"
