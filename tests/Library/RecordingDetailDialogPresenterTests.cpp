/*
 * Presses Return in the real delete question and checks that this counts as a refusal, for the
 * trash and for permanent deletion.
 */
#include "Library/RecordingDetailDialogPresenter.h"
#include "support/ModalDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

// Return on the delete question, wherever the focus starts, cancels: the
// destructive answer is never the default, in either mode.
TEST(RecordingDetailDialogPresenter, ReturnOnTheDeleteQuestionDeletesNothing)
{
    QWidget window;
    window.show();
    RecordingDetailDialogPresenter dialogs;
    for (const bool permanently : { false, true }) {
        QString defaultAnswer;
        // Set up before the question is asked, because the open box then waits for the answer
        // given in here.
        whenShown<QMessageBox>([&defaultAnswer](QMessageBox* box) {
            ASSERT_NE(box->defaultButton(), nullptr);
            defaultAnswer = box->defaultButton()->text();
            EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole);
            EXPECT_EQ(box->escapeButton(), box->defaultButton());
            // With no focused child the key goes to the box itself.
            QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focused, Qt::Key_Return);
        });
        EXPECT_EQ(answered(dialogs.confirmDelete(&window, permanently)), false) << permanently;
        EXPECT_EQ(defaultAnswer, QStringLiteral("Cancel")) << permanently;
    }
    // Carries out deletions queued by deleteLater while window still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
