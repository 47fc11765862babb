/*
 * Checks that emptying a layout takes widgets out of sight and out of their parent at once but
 * deletes them later, so a widget may clear the layout it sits in from its own signal. The second
 * case covers widgets inside a nested layout. QPointer shows when deletion really happens, as it
 * turns null then.
 */
#include "UI/LayoutClearing.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A button that rebuilds the very list it sits in, from its own click: the
// shape that ended the process when a page rebuilt itself from a signal.
TEST(LayoutClearing, AWidgetMayRebuildItsOwnLayoutFromItsSignal)
{
    QWidget host;
    auto* rows = new QVBoxLayout(&host);
    int rebuilds = 0;
    // Held as a std::function captured by reference, so that the click handler inside it can call
    // it again.
    std::function<void()> fill = [&] {
        auto* button = new QPushButton(QStringLiteral("Rebuild"), &host);
        button->setObjectName(QStringLiteral("rebuild"));
        QObject::connect(button, &QPushButton::clicked, &host, [&] {
            ++rebuilds;
            // With 1, the last item is left alone: the button goes, the stretch stays, and fill()
            // puts the new button back at index 0.
            vell::ui::clearLayout(rows, 1);
            fill();
        });
        rows->insertWidget(0, button);
    };
    fill();
    rows->addStretch();

    QPointer<QPushButton> first = host.findChild<QPushButton*>(QStringLiteral("rebuild"));
    ASSERT_TRUE(first);
    first->click();
    EXPECT_EQ(rebuilds, 1);
    ASSERT_TRUE(first) << "deleted only once its click has returned";
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(host.findChildren<QPushButton*>().size(), 1) << "lookups see the new row alone";
    ASSERT_EQ(rows->count(), 2);
    EXPECT_NE(rows->itemAt(1)->spacerItem(), nullptr) << "the closing stretch stays";

    // No event loop runs here, so the pending deletions are carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
}

TEST(LayoutClearing, NestedLayoutsGoWithTheirWidgets)
{
    QWidget host;
    auto* outer = new QVBoxLayout(&host);
    auto* inner = new QHBoxLayout;
    // The label's parent is the host, not the layout, so deleting the inner layout alone would
    // leave it behind.
    auto* label = new QLabel(QStringLiteral("inner"), &host);
    inner->addWidget(label);
    outer->addLayout(inner);
    outer->addWidget(new QLabel(QStringLiteral("outer"), &host));
    QPointer<QLabel> kept = label;

    vell::ui::clearLayout(outer);
    EXPECT_EQ(outer->count(), 0);
    EXPECT_TRUE(host.findChildren<QLabel*>().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept);
    // A null layout must be accepted; returning without a crash is the whole check.
    vell::ui::clearLayout(nullptr);
}

} // namespace
