// The confirmations and alerts the application's presenters open, in every
// language and theme, looked over by faultsOf() as they open over a window.

#include "Core/AppSettings.h"
#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Dictation/Pages/DictationMessageBoxPresenter.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"
#include "Inbox/InboxDialogPresenter.h"
#include "Library/RecordingDetailDialogPresenter.h"
#include "MainWindow/MainWindowDialogPresenter.h"
#include "MainWindow/MainWindowText.h"
#include "Platform/DialogPresenter.h"
#include "Recording/RecordingDialogPresenter.h"
#include "Screens/ScreenRunner.h"
#include "Settings/SettingsDialogPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test::screens;

namespace {

// Runs a question to its end and then raises the flag, which is how look() and the file dialog
// tests learn that a presenter's task finished. The flag is shared because this coroutine runs
// detached and may still hold it after the caller has given up waiting.
template <typename T> QCoro::Task<void> answered(QCoro::Task<T> question, std::shared_ptr<bool> done)
{
    // The answer itself is dropped, so one template serves void, bool and optional results. If the
    // question throws, the next line is not reached and the flag stays false.
    co_await std::move(question);
    *done = true;
}

// Finds the visible dialog whose direct parent is the given window, or returns null. A dialog
// hidden after closing, or one parented to some other widget, does not count. It returns the first
// match, so callers keep one dialog open over a window at a time.
QDialog* openDialog(QWidget* over)
{
    // A QDialog with a parent is still a window of its own, so it is listed among the top-level
    // widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->parentWidget() == over)
            return dialog;
    }
    return nullptr;
}

// The shell's own questions (signing out, quitting) keep their sentence
// in the title for now.
const QStringList kTitleKeptApart { QStringLiteral("sign-out-confirmation"), QStringLiteral("quit-confirmation") };

// Gives each test its own settings file in a temporary folder. The members are destroyed in
// reverse order of declaration, so the language manager and the app settings go before the
// Defaults they were built on, and the folder goes last.
class DialogScreens : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> appSettings;
    std::unique_ptr<LanguageManager> language;

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with the
        // pointers below unset.
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), QStringList { "velldesk" });
        language = std::make_unique<LanguageManager>(*defaults, QStringLiteral("global"));
        language->installInApplication();
        appSettings = std::make_unique<AppSettings>(*defaults);
    }

    // The window a dialog opens over.
    static std::unique_ptr<QWidget> hostWindow()
    {
        // The caller owns the window. Keep it alive longer than the presenters that are given its
        // address: the tests declare it first, so it is destroyed after them.
        auto window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        window->show();
        spin(40);
        return window;
    }

    // Asks the question over `window`, looks over the dialog it opens and
    // cancels it; the question must then end.
    template <typename T>
    void look(ScreenRunner& runner, const QString& screen, QWidget& window, std::function<QCoro::Task<T>()> ask)
    {
        auto done = std::make_shared<bool>(false);
        // The question is asked here, not by the caller, and started without waiting for it. A
        // plain wait would not return, since the answer comes only when the dialog is closed
        // further down.
        startDetached(answered<T>(ask(), done));
        spin(60);
        QDialog* dialog = openDialog(&window);
        // An ASSERT in this helper returns from look() alone; the test goes on with its next
        // question.
        ASSERT_NE(dialog, nullptr) << screen.toStdString() << " opened no dialog";
        runner.inspect(screen, *dialog, dialog->size(), false);
        // The question is in the box, not only in a title bar that may cut
        // it, and a small dialog has no minimise or maximise.
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && !kTitleKeptApart.contains(screen)) {
            EXPECT_EQ(box->text(), box->windowTitle()) << screen.toStdString();
            // The mask is nonzero if either hint is set, so this requires both to be absent.
            // Screens in kTitleKeptApart skip this check together with the title one.
            EXPECT_FALSE(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
                << screen.toStdString();
        }
        // This block applies to the screens in kTitleKeptApart too. A dialog that is not a
        // QMessageBox skips it and is only inspected and cancelled.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            // One kind of dialog: the question in the headline's type, its
            // detail in the body's, never Qt's small default type.
            const auto* question = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            // Qt gives the labels inside a message box these object names; the style sheet can
            // address them by the same names.
            ASSERT_NE(question, nullptr) << screen.toStdString();
            EXPECT_EQ(question->font().pointSizeF(), design::headline().pointSizeF()) << screen.toStdString();
            // A box may have no detail, so a missing or empty label is accepted and only a filled
            // one has its size compared.
            if (const auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
                detail && !detail->text().isEmpty()) {
                EXPECT_EQ(detail->font().pointSizeF(), design::body().pointSizeF()) << screen.toStdString();
            }
            // Return never confirms a destructive answer.
            const bool destructive = std::any_of(box->buttons().cbegin(), box->buttons().cend(),
                [box](QAbstractButton* b) { return box->buttonRole(b) == QMessageBox::DestructiveRole; });
            // The default button has to be set explicitly: defaultButton() returns null when none
            // was, and Qt then picks one by itself, which could be the destructive one. The button
            // set must carry the reject role, so Return does the same as cancelling.
            if (destructive) {
                ASSERT_NE(box->defaultButton(), nullptr) << screen.toStdString();
                EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole) << screen.toStdString();
            }
        }
        // Rejecting takes the path of Escape or the close button, so the presenter must treat a
        // dismissed dialog as an answer and finish its task.
        dialog->reject();
        // Waits for up to 50 rounds of spin(10) and leaves as soon as the flag is set. Ending one
        // question before the next is asked also keeps openDialog() from finding the old dialog.
        for (int i = 0; i < 50 && !*done; ++i)
            spin(10);
        EXPECT_TRUE(*done) << screen.toStdString() << " did not end when cancelled";
    }
};

} // namespace

// Each variant gets a fresh window and fresh presenters, and the questions are asked one after
// another over that window. To cover a new dialog, add a look() call whose type argument is the
// result type of the presenter's task.
TEST_F(DialogScreens, EveryConfirmationAndAlert)
{
    ScreenRunner runner(*appSettings, *language);
    for (const Variant& variant : allVariants()) {
        if (variant.smallest)
            continue; // A dialog has the one size its texts give it.
        // The variant is applied before the window, the presenters and the texts are made, so the
        // strings translated below are looked up under the variant's language.
        runner.apply(variant);
        const auto host = hostWindow();
        QWidget& window = *host;
        const auto text = [](const char* source) { return QCoreApplication::translate("Settings", source); };

        DialogPresenter shell;
        // The parent must be this exact window, because openDialog() compares the dialog's parent
        // with it. Some presenters take it through a setter or the constructor, others with each
        // call.
        shell.setParentWindow(&window);
        look<bool>(runner, QStringLiteral("sign-out-confirmation"), window,
            [&] { return shell.confirmSignOutWithPendingBackups(3); });
        look<bool>(
            runner, QStringLiteral("quit-confirmation"), window, [&] { return shell.confirmQuitWhileRecording(); });
        look<void>(
            runner, QStringLiteral("updates-notice"), window, [&] { return shell.tellUpdatesComeWithPackages(); });

        SettingsDialogPresenter settings(&window);
        look<bool>(runner, QStringLiteral("delete-account-confirmation"), window, [&] {
            return settings.confirm(text("Delete your account?"),
                text("This permanently deletes your account, recordings, transcripts and summaries. It cannot be "
                     "undone."),
                text("Delete"), text("Cancel"), true);
        });
        look<void>(runner, QStringLiteral("delete-account-alert"), window, [&] {
            return settings.alert(text("Couldn't delete the account"),
                // A description as the service might send it, in the screen's language.
                language->isRussian() ? QStringLiteral("Не удалось удалить аккаунт. Попробуй позже.")
                                      : QStringLiteral("The account could not be deleted. Try again later."),
                text("OK"));
        });

        RecordingDetailDialogPresenter detail;
        // Two screens come from one method: false is looked over as the trash confirmation, true
        // as the delete confirmation.
        for (const bool permanently : { false, true })
            look<bool>(runner,
                permanently ? QStringLiteral("recording-delete-confirmation")
                            : QStringLiteral("recording-trash-confirmation"),
                window, [&] { return detail.confirmDelete(&window, permanently); });

        InboxDialogPresenter inbox;
        look<bool>(runner, QStringLiteral("inbox-delete-confirmation"), window,
            [&] { return inbox.confirmDeleteItem(&window); });

        RecordingDialogPresenter recording;
        look<bool>(runner, QStringLiteral("recording-discard-confirmation"), window,
            [&] { return recording.confirmDiscardRecording(&window); });
        look<bool>(runner, QStringLiteral("trash-empty-confirmation"), window,
            [&] { return recording.confirmPermanentDelete(&window, 4); });
        look<bool>(runner, QStringLiteral("person-delete-confirmation"), window,
            [&] { return recording.confirmDeletePerson(&window, QStringLiteral("Anna Petrova")); });
        look<bool>(runner, QStringLiteral("person-merge-confirmation"), window,
            [&] { return recording.confirmMergePerson(&window, QStringLiteral("Anna Petrova")); });
        look<std::optional<QString>>(runner, QStringLiteral("speaker-name-sheet"), window,
            [&] { return recording.askSpeakerName(&window, QStringLiteral("Anna")); });

        MainWindowDialogPresenter main;
        MainWindowAlert folder;
        folder.identifier = QStringLiteral("folder-delete-confirmation");
        // The folder's name is filled in after translation, so the lookup uses the constant
        // sentence with %1 and each language can place the name where it needs it.
        folder.title = mainWindowText("Delete “%1”?").arg(QStringLiteral("Planning"));
        folder.message = mainWindowText("Inbox items stay in Inbox. Only the folder is removed.");
        folder.buttons = { { mainWindowText("Delete Folder"), MainWindowAlert::Role::destructive },
            { mainWindowText("Cancel"), MainWindowAlert::Role::cancel } };
        look<std::optional<int>>(runner, QStringLiteral("folder-delete-confirmation"), window,
            [&] { return main.showAlert(&window, folder); });
        MainWindowAlert recordingError;
        recordingError.identifier = QStringLiteral("recording-error-alert");
        recordingError.title = mainWindowText("Recording Error");
        recordingError.message = mainWindowText("The recording could not continue.");
        // There is no button with the cancel role here, yet look() still dismisses the alert with
        // reject(), so the task must end without a button being pressed.
        recordingError.buttons = { { mainWindowText("OK"), MainWindowAlert::Role::normal } };
        look<std::optional<int>>(runner, QStringLiteral("recording-error-alert"), window,
            [&] { return main.showAlert(&window, recordingError); });

        DictationMessageBoxPresenter history;
        history.setParentWindow(&window);
        look<bool>(runner, QStringLiteral("history-clear-confirmation"), window,
            [&] { return history.confirmClearHistory(12); });
    }
}

namespace {

// The texts Qt's file dialog shows of its own: its labels and buttons, its
// choices, its columns' names and the type of each entry it lists.
QStringList ownTextsOf(const QFileDialog& dialog)
{
    QStringList texts;
    // Hidden labels are left out, as the user does not see them.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    // Buttons that show only an icon have no text to check.
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty())
            texts << button->text();
    // Only the part before " (" is kept: "Audio (*.wav *.mp3)" gives "Audio". The patterns must
    // go, because "wav" is lower-case Latin and would fail the Russian check. An entry without a
    // parenthesis is kept whole.
    if (const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < types->count(); ++i)
            texts << types->itemText(i).section(QStringLiteral(" ("), 0, 0);
    const auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    // Without a list or a model there are no columns or entries to read, so the texts gathered so
    // far are the result.
    if (!list || !list->model())
        return texts;
    const QAbstractItemModel* model = list->model();
    for (int column = 0; column < model->columnCount(list->rootIndex()); ++column)
        if (!list->isColumnHidden(column))
            texts << model->headerData(column, Qt::Horizontal).toString();
    // In Qt's file system model the columns are name, size, type and date, counted from 0. The
    // names are not collected, since a file such as "memo.mp3" is Latin in either language.
    constexpr int kTypeColumn = 2;
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
        if (!list->isColumnHidden(kTypeColumn))
            texts << model->index(row, kTypeColumn, list->rootIndex()).data().toString();
    return texts;
}

} // namespace

// The import's file dialog is Qt's own: in Russian all of it is Russian
// (the types of the files it lists too), and nothing in it is cut.
TEST_F(DialogScreens, TheImportsFileDialogSpeaksTheLanguage)
{
    // A short path, so the dialog's "look in" shows it whole.
    QTemporaryDir folder(QStringLiteral("/tmp/vd-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    // This folder and the two files below make the three entries the test later waits for, and put
    // a folder's type in the list beside the files' types.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("meetings")));
    for (const char* name : { "memo.mp3", "call.wav" }) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    ScreenRunner runner(*appSettings, *language);
    for (const Variant& variant : allVariants()) {
        if (variant.smallest || variant.smallScreen)
            continue;
        runner.apply(variant);
        const auto host = hostWindow();
        QWidget& window = *host;
        MainWindowDialogPresenter main;
        auto done = std::make_shared<bool>(false);
        startDetached(answered<std::optional<QString>>(
            main.chooseAudioFile(&window, mainWindowText("Import Audio File"), { "m4a", "wav", "mp3" }), done));
        spin(60);
        // The cast passes a null through, so the check below covers both no dialog and a dialog of
        // another kind.
        auto* dialog = qobject_cast<QFileDialog*>(openDialog(&window));
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(folder.path());
        const auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // The file system model fills in the background, so this waits for the three entries, for
        // at most 100 rounds of spin(20). The root index is read afresh each round because
        // changing the directory changes it. Running out of rounds is not itself a failure.
        for (int i = 0; i < 100 && list->model()->rowCount(list->rootIndex()) < 3; ++i)
            spin(20);
        // The detail view is the one that shows the type column, which ownTextsOf() reads only
        // when it is not hidden.
        dialog->setViewMode(QFileDialog::Detail);
        spin(200); // the types come from a thread of the model's own
        runner.inspect(QStringLiteral("import-file-dialog"), *dialog, dialog->size(), false);
        if (language->isRussian()) {
            // A word in Latin letters ("Folder", "plain text document");
            // a format's capitals ("WAV") are the same in both languages.
            static const QRegularExpression latin(QStringLiteral("[A-Za-z]?[a-z]{2,}"));
            for (const QString& text : ownTextsOf(*dialog))
                EXPECT_FALSE(latin.match(text).hasMatch())
                    << "English in the Russian file dialog: \"" << text.toStdString() << "\"";
        }
        dialog->reject();
        for (int i = 0; i < 50 && !*done; ++i)
            spin(10);
        EXPECT_TRUE(*done);
    }
}

// The export's save dialog names the one kind of file it saves, in the
// interface's language, and saves with its extension; a kind the desktop
// does not know leaves the dialog's own choice.
TEST_F(DialogScreens, TheExportsFileDialogNamesItsTypeInTheLanguage)
{
    QTemporaryDir folder(QStringLiteral("/tmp/vd-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("meetings")));
    ScreenRunner runner(*appSettings, *language);
    for (const Variant& variant : allVariants()) {
        // Only light variants are used, as the type's name depends on the language and not on the
        // theme.
        if (variant.smallest || variant.dark)
            continue;
        runner.apply(variant);
        const auto host = hostWindow();
        QWidget& window = *host;
        for (const QString& extension :
            { QStringLiteral("md"), QStringLiteral("txt"), QStringLiteral("srt"), QStringLiteral("vellunknown") }) {
            // Names the variant and the extension in each failure message, since the same checks
            // run for many combinations.
            const QString where = variant.name() + QLatin1Char(' ') + extension;
            RecordingDetailDialogPresenter detail;
            auto done = std::make_shared<bool>(false);
            startDetached(answered<std::optional<QString>>(
                detail.chooseExportFile(&window, QStringLiteral("Weekly sync.") + extension, extension), done));
            spin(60);
            auto* dialog = qobject_cast<QFileDialog*>(openDialog(&window));
            ASSERT_NE(dialog, nullptr) << qPrintable(where);
            const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr) << qPrintable(where);
            // The layout is inspected once per variant, with this extension; the checks on the
            // type below run for all four.
            if (extension == QLatin1String("md")) {
                // A folder of its own: what the run's folder holds says
                // nothing of the dialog.
                dialog->setDirectory(folder.path());
                spin(100);
                runner.inspect(QStringLiteral("export-file-dialog"), *dialog, dialog->size(), false);
            }
            // The expected name is worked out from the file name alone, so no file "x.md" has to
            // exist. It is read inside the loop, after the variant is applied, because comment()
            // is a localised description.
            const QString type = QMimeDatabase()
                                     .mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension)
                                     .comment();
            // For the unknown extension the description above is not used; the test only requires
            // that no filter mentions the extension.
            if (extension == QLatin1String("vellunknown")) {
                EXPECT_FALSE(dialog->nameFilters().join(QLatin1Char(' ')).contains(extension)) << qPrintable(where);
            } else {
                ASSERT_EQ(types->count(), 1) << qPrintable(where);
                EXPECT_EQ(types->currentText(), type) << qPrintable(where);
                // The combo box shows the bare description, while the filter behind it also
                // carries the pattern: a description T with the extension md must give exactly "T
                // (*.md)".
                EXPECT_EQ(dialog->nameFilters(), QStringList { type + QStringLiteral(" (*.") + extension + ')' })
                    << qPrintable(where);
                // The desktop's own name of the kind, in the language: a
                // Russian one is written in Cyrillic.
                static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-я]"));
                // The comparison works both ways: a Russian name needs at least one Cyrillic
                // letter, and a name in another language must have none.
                EXPECT_EQ(cyrillic.match(types->currentText()).hasMatch(), language->isRussian())
                    << qPrintable(where) << ": \"" << qPrintable(types->currentText()) << '"';
            }
            // This also covers the unknown extension, where the number of entries is left open but
            // none of them may be blank.
            for (int i = 0; i < types->count(); ++i)
                EXPECT_FALSE(types->itemText(i).trimmed().isEmpty()) << qPrintable(where) << ": an empty type";
            // Closed before the next extension is tried, as all four dialogs open over the same
            // window and openDialog() could otherwise return this one again.
            dialog->reject();
            for (int i = 0; i < 50 && !*done; ++i)
                spin(10);
            EXPECT_TRUE(*done) << qPrintable(where);
        }
    }
}
