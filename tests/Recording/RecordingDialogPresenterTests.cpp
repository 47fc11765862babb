#include "Foundation/Text/Translations.h"
#include "Recording/RecordingDialogPresenter.h"
#include "Recording/RecordingViewFixture.h"
#include "support/ModalDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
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
    EXPECT_EQ(answered(dialogs.confirmDeletePerson(&window, QStringLiteral("Anna %1 <b>"))), true);
    EXPECT_EQ(seen.value(0), QStringLiteral("Delete “Anna %1 <b>”?"));

    seen.clear();
    answerBox(QCoreApplication::translate("Recording", "Cancel"), &seen);
    EXPECT_EQ(answered(dialogs.confirmDiscardRecording(&window)), false);
    EXPECT_EQ(seen.value(0), QCoreApplication::translate("Recording", "Discard this recording?"));

    language->setLanguage(SupportedLanguage::russian, *defaults);
    seen.clear();
    answerBox(QStringLiteral("Удалить"), &seen);
    EXPECT_EQ(answered(dialogs.confirmDeletePerson(&window, QStringLiteral("Anna"))), true);
    EXPECT_EQ(seen.value(0), QStringLiteral("Удалить «Anna»?"));

    seen.clear();
    answerBox(QStringLiteral("Объединить"), &seen);
    EXPECT_EQ(answered(dialogs.confirmMergePerson(&window, QStringLiteral("bob"))), true);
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
        EXPECT_EQ(box->escapeButton(), box->defaultButton());
        box->escapeButton()->click();
    });
    EXPECT_EQ(answered(dialogs.confirmPermanentDelete(&window, 3)), false);
}

TEST_F(RecordingDialogPresenterTest, RenameDialogGivesTheFieldOnSaveAndNothingOnCancel)
{
    RecordingDialogPresenter dialogs;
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
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, std::optional<QString>(QStringLiteral(" Annie ")));
    answer("Cancel", "ignored");
    const auto cancelled = answered(dialogs.askSpeakerName(&window, QStringLiteral("Anna")));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, std::nullopt);
}

TEST_F(RecordingDialogPresenterTest, AQuestionWhoseWindowGoesAwayEndsAsCancelled)
{
    RecordingDialogPresenter dialogs;
    auto* transient = new QWidget;
    transient->show();
    whenShown<QMessageBox>([transient](QMessageBox*) { delete transient; });
    EXPECT_EQ(answered(dialogs.confirmDiscardRecording(transient)), false);
}
