/*
 * Tests the building blocks of settings forms one widget at a time, with no service and no
 * settings view behind them. The picker, editor and disclosure tests share one pattern: a value
 * set from code must leave the signal spy silent, then a click, inserted text or accessible action
 * stands in for the user and must be counted. Where visibility or geometry matters the widget or
 * its window is shown first, because Qt reports isVisible() as false inside a hidden window. The
 * dialog test runs a real message box and answers it from a timer.
 */
#include "Settings/SettingsDialogPresenter.h"
#include "Settings/SettingsForm.h"
#include "support/AwaitTask.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace vell;
using namespace vell::settingsform;

namespace {

// Pairs of shown label and stored value. The value also ends the object name of a segment's
// button, so "none" under "settings-y-picker" is found as "settings-y-picker-none".
const StringOptions kLevels { { QStringLiteral("None"), QStringLiteral("none") },
    { QStringLiteral("Light"), QStringLiteral("light") }, { QStringLiteral("Full"), QStringLiteral("full") } };

} // namespace

// A choice longer than the picker's width ends in "…" there, and the picker's
// tooltip gives it whole; a choice that fits asks for no tooltip.
TEST(SettingsFormPickers, AMenuChoiceTooLongForThePickerGivesItWholeAsItsTooltip)
{
    // Has to be wider than the 160 pixels the picker is fixed to below; a text that fits would
    // give no tooltip.
    const QString longChoice = QStringLiteral("Double-tap the push-to-talk key, then hold it for a while");
    QWidget parent;
    QComboBox* menu
        = menuPicker({ { QStringLiteral("Off"), QStringLiteral("off") }, { longChoice, QStringLiteral("long") } },
            QStringLiteral("settings-x-picker"), &parent);
    menu->setFixedWidth(160);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // The tooltip shown on a hover; none when the picker lets the hover pass.
    const auto tooltipAfterHover = [&]() -> std::optional<QString> {
        // Built and sent by hand, so the test does not depend on the mouse or on the hover delay.
        QHelpEvent hover(QEvent::ToolTip, QPoint(10, 10), menu->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(menu, &hover);
        // Acceptance is read before the tooltip: a hover let pass gives nullopt, while one taken
        // without a visible tooltip gives an empty string, so the two outcomes stay apart.
        if (!hover.isAccepted())
            return std::nullopt;
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    selectValue(menu, QStringLiteral("long"));
    EXPECT_EQ(tooltipAfterHover(), longChoice);
    // The long choice's tooltip may still be on screen at this point; the helper returns nullopt
    // only because it looks at acceptance first.
    selectValue(menu, QStringLiteral("off"));
    EXPECT_EQ(tooltipAfterHover(), std::nullopt);
    // QToolTip is shared by the whole application, so a tooltip left up could be seen by a later
    // test.
    QToolTip::hideText();
}

TEST(SettingsFormPickers, MenuAndSegmentedPickersShowBoundValuesAndReportOnlyTheUsersChoice)
{
    QWidget parent;
    QComboBox* menu = menuPicker(kLevels, QStringLiteral("settings-x-picker"), &parent);
    // QComboBox emits activated for a user's choice only, unlike currentIndexChanged, so it must
    // stay silent through selectValue().
    QSignalSpy menuChosen(menu, &QComboBox::activated);
    selectValue(menu, QStringLiteral("light"));
    EXPECT_EQ(selectedValue(menu), QStringLiteral("light"));
    // A value missing from the options clears the selection and does not keep "light", so a stale
    // choice is never read back.
    selectValue(menu, QStringLiteral("unknown"));
    EXPECT_EQ(menu->currentIndex(), -1);
    EXPECT_TRUE(selectedValue(menu).isEmpty());
    EXPECT_EQ(menuChosen.count(), 0);
    // Setting options replaces the old ones: the count stays 3 and does not grow to 6.
    setOptions(menu, kLevels);
    EXPECT_EQ(menu->count(), 3);

    SegmentedPicker segmented(kLevels, QStringLiteral("settings-y-picker"));
    QSignalSpy chosen(&segmented, &SegmentedPicker::activated);
    segmented.setValue(QStringLiteral("full"));
    EXPECT_EQ(segmented.value(), QStringLiteral("full"));
    segmented.setValue(QStringLiteral("other"));
    EXPECT_TRUE(segmented.value().isEmpty());
    EXPECT_EQ(chosen.count(), 0);
    auto* none = segmented.findChild<QAbstractButton*>(QStringLiteral("settings-y-picker-none"));
    ASSERT_NE(none, nullptr);
    none->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("none"));
    EXPECT_EQ(segmented.value(), QStringLiteral("none"));
    none->click();
    EXPECT_EQ(chosen.count(), 1) << "choosing the chosen option again is no choice";

    // A screen reader toggles the button through its accessible action, without a click.
    auto* light = segmented.findChild<QAbstractButton*>(QStringLiteral("settings-y-picker-light"));
    ASSERT_NE(light, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(light);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // Asserted before use, so a button without a toggle action fails here and not as a missing
    // signal further down.
    ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The click on "none" was the first report and this is the second; the repeated click in
    // between added nothing.
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toString(), QStringLiteral("light"));
    EXPECT_EQ(segmented.value(), QStringLiteral("light"));
}

TEST(SettingsFormButtons, BusyActionButtonIsInertWhileBusyOrBlockedAndShowsItsIndicatorOnlyWhileBusy)
{
    BusyActionButton action(QStringLiteral("Check setup"), QStringLiteral("settings-check-button"), true);
    action.setBusyLabel(QStringLiteral("Checking..."));
    action.show();
    QSignalSpy triggered(&action, &BusyActionButton::triggered);
    action.button()->click();
    EXPECT_EQ(triggered.count(), 1);

    action.setBusy(true);
    EXPECT_FALSE(action.button()->isEnabled());
    EXPECT_EQ(action.button()->text(), QStringLiteral("Checking..."));
    EXPECT_TRUE(action.indicator()->isVisible());
    // QAbstractButton::click() does nothing on a disabled button, so the count stays at 1.
    action.button()->click();
    EXPECT_EQ(triggered.count(), 1);

    // Busy and blocked both disable the button. Going from one to the other shows that the
    // indicator and the busy label belong to busy alone.
    action.setBusy(false);
    action.setBlocked(true);
    EXPECT_FALSE(action.button()->isEnabled());
    EXPECT_FALSE(action.indicator()->isVisible());
    EXPECT_EQ(action.button()->text(), QStringLiteral("Check setup"));
    action.setBlocked(false);
    EXPECT_TRUE(action.button()->isEnabled());
}

TEST(SettingsFormBlocks, EditorAndDisclosureReportOnlyUserChangesAndErrorLinesHideWhenEmpty)
{
    TextEditorBlock editor(TextEditorBlock::Kind::prose, QStringLiteral("Instructions"), QStringLiteral("ed"));
    QSignalSpy edited(&editor, &TextEditorBlock::edited);
    editor.setText(QStringLiteral("kept"));
    EXPECT_EQ(edited.count(), 0);
    // Inserting into the inner editor goes around setText(), as typing does, so this change has to
    // be reported.
    editor.editor()->insertPlainText(QStringLiteral("!"));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(editor.editor()->height(), 60);

    DisclosureGroup group(QStringLiteral("More"), QStringLiteral("settings-more-disclosure"));
    QSignalSpy expanded(&group, &DisclosureGroup::expandedChanged);
    group.setExpanded(true);
    EXPECT_TRUE(group.isExpanded());
    EXPECT_EQ(expanded.count(), 0);
    // The group was opened from code without a signal, so this click closes it and gives the first
    // and only report.
    group.toggleButton()->click();
    EXPECT_FALSE(group.isExpanded());
    ASSERT_EQ(expanded.count(), 1);

    QWidget parent;
    QLabel* line = errorLine(QStringLiteral("err"), &parent);
    parent.show();
    // Markup in a service's message has to appear as written; the plain text format keeps the
    // label from rendering it.
    setErrorText(line, QStringLiteral("<b>from the service</b>"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    setErrorText(line, {});
    EXPECT_FALSE(line->isVisible());
}

TEST(SettingsDialogs, AQuestionsConfirmingButtonCarriesTheIdentifierItIsGiven)
{
    QWidget window;
    window.show();
    SettingsDialogPresenter presenter(&window);
    // Answers the box once it is up, by its confirming button's identifier.
    QString clicked;
    // A std::function, because the callback hands itself to the timer again every 10 ms until the
    // box is visible.
    std::function<void()> answer = [&] {
        auto* button = window.findChild<QAbstractButton*>(QStringLiteral("settings-sign-out-confirm-button"));
        auto* box = window.findChild<QMessageBox*>();
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, &window, answer);
            return;
        }
        if (!button) {
            // Without the expected identifier the box is rejected, so the test fails on its result
            // and does not hang on an open dialog.
            box->reject();
            return;
        }
        clicked = button->text();
        button->click();
    };
    // Queued before the question is asked, since the next statement returns only after the box has
    // been answered.
    QTimer::singleShot(0, &window, answer);
    EXPECT_TRUE(vell::test::awaitTask(
        presenter.confirmIdentified(QStringLiteral("Sign out?"), QStringLiteral("Body"), QStringLiteral("Sign Out"),
            QStringLiteral("Cancel"), true, QStringLiteral("settings-sign-out-confirm-button"))));
    EXPECT_EQ(clicked, QStringLiteral("Sign Out"));
}

// Beside a content too wide to leave its label a whole word (a row of
// choices in the smallest window), the label goes above the content; where
// there is room it stands beside it again.
TEST(SettingsFormRows, ALabelThatWouldBeCutInsideAWordGoesAboveItsContent)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* choices = new QWidget;
    // At a page width of 650 this leaves at most 50 pixels for the label, at 1000 up to 400.
    choices->setFixedSize(600, 30);
    QWidget* row = labelledRow(QStringLiteral("Ассистент"), choices, &page);
    layout->addWidget(row);
    layout->addStretch(1);
    auto* title = row->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    // The label is a single word, so its full advance is the least width that shows it uncut;
    // wrapping cannot help.
    const int word = QFontMetrics(title->font()).horizontalAdvance(title->text());

    // The last 1000 repeats the first to show that the row returns to the side-by-side form after
    // having been stacked.
    for (const int width : { 1000, 650, 1000 }) {
        SCOPED_TRACE(width);
        page.resize(width, 400);
        page.show();
        QApplication::processEvents();
        // Both layouts are activated by hand so that the geometry read below is final and not
        // waiting for a posted layout request.
        page.layout()->activate();
        row->layout()->activate();
        const bool beside = width == 1000;
        EXPECT_GE(title->width(), word) << "the label is cut inside its word";
        if (beside)
            EXPECT_LT(title->geometry().right(), choices->geometry().left()) << "the label stands beside its content";
        else
            EXPECT_LE(title->geometry().bottom(), choices->geometry().top()) << "the label stands above its content";
    }
}
