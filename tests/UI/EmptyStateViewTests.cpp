/*
 * Checks a placeholder view from the outside, finding its parts in the widget tree by object name,
 * so the view has to keep those names. One case builds a view with a title and an icon and checks
 * what shows and in what order. The other passes markup as text, adds an action, then takes the
 * description away. Each view is shown before visibility is asked, because isVisible() is false
 * for children of a window not yet shown.
 */
#include "UI/EmptyStateView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Searches all descendants and gives null when no label carries the name.
QLabel* label(const QWidget& view, const char* name)
{
    return view.findChild<QLabel*>(QString::fromLatin1(name));
}

TEST(EmptyStateView, WithoutDescriptionShowsOnlyIconAndTitle)
{
    vell::EmptyStateView view(QStringLiteral("No recordings yet"), QStringLiteral("folder"));
    // A pixmap of the test's own makes the icon show whether or not the theme has "folder".
    view.setIcon(QIcon(QPixmap(16, 16)));
    view.resize(400, 300);
    view.show();

    ASSERT_NE(label(view, "content-unavailable-title"), nullptr);
    EXPECT_TRUE(label(view, "content-unavailable-title")->isVisible());
    EXPECT_EQ(label(view, "content-unavailable-title")->text(), QStringLiteral("No recordings yet"));
    EXPECT_TRUE(label(view, "content-unavailable-icon")->isVisible());
    EXPECT_FALSE(label(view, "content-unavailable-description")->isVisible());
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("content-unavailable-actions"))->isVisible());
    EXPECT_EQ(view.description(), std::nullopt);
    // The icon sits above the title, the whole stack in the middle.
    EXPECT_LT(label(view, "content-unavailable-icon")->geometry().top(),
        label(view, "content-unavailable-title")->geometry().top());
    // The view is 300 high, so a stack starting at its top edge would leave the icon near 0.
    EXPECT_GT(label(view, "content-unavailable-icon")->geometry().top(), 50);
}

TEST(EmptyStateView, TextsFromOutsideArePlainAndActionsAreOffered)
{
    const QString fromService = QStringLiteral("<b>Folder</b> <img src=x>");
    vell::EmptyStateView view(fromService, QString(), QStringLiteral("<a href=\"x\">link</a>"));
    view.show();
    // QLabel's default, Qt::AutoText, would render strings like these as rich text.
    for (const char* name : { "content-unavailable-title", "content-unavailable-description" })
        EXPECT_EQ(label(view, name)->textFormat(), Qt::PlainText) << name;
    EXPECT_EQ(view.description(), QStringLiteral("<a href=\"x\">link</a>"));
    // An icon the theme lacks leaves no empty gap.
    EXPECT_FALSE(label(view, "content-unavailable-icon")->isVisible());

    QPushButton* retry = view.addAction(QStringLiteral("Retry"));
    QSignalSpy clicks(retry, &QPushButton::clicked);
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("content-unavailable-actions"))->isVisible());
    retry->click();
    EXPECT_EQ(clicks.count(), 1);

    view.setDescription(std::nullopt);
    EXPECT_FALSE(label(view, "content-unavailable-description")->isVisible());
    view.setTitle(QStringLiteral("Empty"));
    EXPECT_EQ(view.title(), QStringLiteral("Empty"));
}

} // namespace
