/*
 * Checks the questions and pop-ups that the presenter opens over a window. A dialog blocks its
 * question until someone answers, so a test first arms a handler with whenShown() or answerBox()
 * and only then asks; answered() runs the question and gives its result. The handler reads the
 * box, presses a button by its label or deletes the window beneath. Pop-ups are tested by their
 * place on the screen instead.
 */
#include "Foundation/Text/Translations.h"
#include "Recording/RecordingDialogPresenter.h"
#include "Recording/RecordingViewFixture.h"
#include "support/ModalDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

using namespace vell;
using namespace vell::test;

namespace {

// Clicks the button labelled `text` of the message box once it shows, and
// keeps what the box said.
void answerBox(const QString& text, QStringList* seen)
{
    // Adds two entries for each box, the text and then the informative text, so a list used for
    // several questions has to be cleared in between. The label must match exactly. Without a
    // match the box is rejected, which ends the waiting question after the failure is noted.
    whenShown<QMessageBox>([text, seen](QMessageBox* box) {
        *seen << box->text() << box->informativeText();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        box->reject();
    });
}

} // namespace

// Gives the dialogs a visible parent window. At the end it lets deferred deletions run and then
// expects no dialog left under that window, so a dialog that is never freed fails the test that
// opened it.
class RecordingDialogPresenterTest : public RecordingViewFixture {
protected:
    QWidget window;
    void SetUp() override
    {
        RecordingViewFixture::SetUp();
        window.show();
    }
    void TearDown() override
    {
        // Answered dialogs are handed to deleteLater().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.findChildren<QDialog*>().isEmpty());
    }
};

TEST_F(RecordingDialogPresenterTest, QuestionsNameWhatTheyAskAboutInEachLanguageAndGiveTheButtonPressed)
{
    RecordingDialogPresenter dialogs;
    QStringList seen;
    answerBox(QStringLiteral("Delete"), &seen);
    // The name holds a place marker and a tag. Both must come out as typed: the name is neither
    // filled in again nor read as markup.
    EXPECT_EQ(answered(dialogs.confirmDeletePerson(&window, QStringLiteral("Anna %1 <b>"))), true);
    EXPECT_EQ(seen.value(0), QStringLiteral("Delete “Anna %1 <b>”?"));

    seen.clear();
    answerBox(QCoreApplication::translate("Recording", "Cancel"), &seen);
    EXPECT_EQ(answered(dialogs.confirmDiscardRecording(&window)), false);
    EXPECT_EQ(seen.value(0), QCoreApplication::translate("Recording", "Discard this recording?"));

    // The same presenter goes on, so the texts have to be looked up when a question is asked and
    // not when the presenter is made.
    language->setLanguage(SupportedLanguage::russian, *defaults);
    seen.clear();
    answerBox(QStringLiteral("Удалить"), &seen);
    EXPECT_EQ(answered(dialogs.confirmDeletePerson(&window, QStringLiteral("Anna"))), true);
    EXPECT_EQ(seen.value(0), QStringLiteral("Удалить «Anna»?"));

    seen.clear();
    answerBox(QStringLiteral("Объединить"), &seen);
    EXPECT_EQ(answered(dialogs.confirmMergePerson(&window, QStringLiteral("bob"))), true);
    // Compares both entries, so the order of question and explanation counts too.
    EXPECT_EQ(seen,
        (QStringList { QStringLiteral("Объединить говорящих?"),
            QStringLiteral("Говорящий «bob» уже существует. Объединить с ним? Все записи с переименованным "
                           "говорящим перейдут к нему.") }));
}

TEST_F(RecordingDialogPresenterTest, TheBoxIsPlainTextAndTheEscapeAnswerIsCancel)
{
    RecordingDialogPresenter dialogs;
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // Escape and Enter then give the same answer, and a deletion for good needs a deliberate
        // click.
        EXPECT_EQ(box->escapeButton(), box->defaultButton());
        box->escapeButton()->click();
    });
    EXPECT_EQ(answered(dialogs.confirmPermanentDelete(&window, 3)), false);
}

TEST_F(RecordingDialogPresenterTest, RenameDialogGivesTheFieldOnSaveAndNothingOnCancel)
{
    RecordingDialogPresenter dialogs;
    // Arms the answer for the next rename dialog. The field must open with the present name, which
    // the handler then overwrites before it presses the button.
    auto answer = [](const char* button, const char* typed) {
        whenShown<QDialog>([button, typed](QDialog* dialog) {
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("rename-speaker-field"));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(), QStringLiteral("Anna"));
            field->setText(QString::fromUtf8(typed));
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->text() == QLatin1String(button)) {
                    b->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << button;
        });
    };
    answer("Save", " Annie ");
    const auto saved = answered(dialogs.askSpeakerName(&window, QStringLiteral("Anna")));
    // There are two layers: the outer value says that an answer came, the inner one holds the name
    // and is empty after Cancel.
    ASSERT_TRUE(saved);
    // The spaces come back untouched, so trimming is left to the caller.
    EXPECT_EQ(*saved, std::optional<QString>(QStringLiteral(" Annie ")));
    answer("Cancel", "ignored");
    const auto cancelled = answered(dialogs.askSpeakerName(&window, QStringLiteral("Anna")));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, std::nullopt);
}

TEST_F(RecordingDialogPresenterTest, AQuestionWhoseWindowGoesAwayEndsAsCancelled)
{
    RecordingDialogPresenter dialogs;
    // On the heap, because the handler deletes it while the question is still open; a local widget
    // would be destroyed a second time at the end of the test.
    auto* transient = new QWidget;
    transient->show();
    whenShown<QMessageBox>([transient](QMessageBox*) { delete transient; });
    EXPECT_EQ(answered(dialogs.confirmDiscardRecording(transient)), false);
}

// A person pop-up opened from a chip near the window's right or bottom edge
// stays inside the window (here smaller than the screen), below its chip
// where there is room and above it where there is not.
TEST_F(RecordingDialogPresenterTest, APopoverOpensInsideTheWindowOfItsChip)
{
    QWidget small;
    small.setGeometry(100, 100, 420, 320);
    auto* chip = new QPushButton(QStringLiteral("Speaker 1"), &small);
    small.show();
    RecordingDialogPresenter popovers;
    // Right edge, bottom edge and corner of a 420 by 320 window. At (380, 20) the chip ends at y
    // 44 and 180 more still fit, but 380 + 260 is too wide, so the pop-up must move left. At (10,
    // 280) the chip ends at 304, so it must go above.
    for (const QPoint at : { QPoint(380, 20), QPoint(10, 280), QPoint(380, 280) }) {
        SCOPED_TRACE(at.x() * 1000 + at.y());
        chip->setGeometry(QRect(at, QSize(36, 24)));
        QFrame popover(&small, Qt::Popup);
        popover.setFixedSize(260, 180);
        popovers.showPopover(&popover, chip);
        // A pop-up is a window of its own and its geometry is in screen coordinates, so the
        // window's rectangle is mapped to the screen before the two are compared.
        const QRect inWindow(small.mapToGlobal(QPoint(0, 0)), small.size());
        EXPECT_TRUE(inWindow.contains(popover.frameGeometry()))
            << popover.frameGeometry().x() << "," << popover.frameGeometry().y() << " in " << inWindow.x() << ","
            << inWindow.y();
        const int chipTop = chip->mapToGlobal(QPoint(0, 0)).y();
        // Parts the one chip at y 20 from the two at y 280.
        if (at.y() < 100)
            EXPECT_GT(popover.y(), chipTop) << "below its chip";
        else
            EXPECT_LT(popover.y(), chipTop) << "above its chip";
        popovers.hidePopover(&popover);
    }
}
