/*
 * Checks the new-recording page through its real widget tree: each test builds a view with make(),
 * drives the rows by clicks, resizes or hand-made events, and reads back texts, geometry, colours
 * and dynamic properties. Two counters in the fixture record the requests the view emits, so a
 * click is judged by its signal. Row contents are found by the position of their child labels,
 * which makes that order part of what the tests fix.
 */
#include "Design/DesignSystem.h"
#include "Recording/NewRecordingView.h"
#include "Recording/RecordingViewFixture.h"

#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace vell;
using namespace vell::test;

namespace {
// Entries follow the order findChildren returns. The symbol's label comes first in a row, so
// callers skip index 0 and read title, description and shortcut from 1 to 3.
QStringList labelTexts(QWidget* widget)
{
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}
} // namespace

class NewRecordingViewTest : public RecordingViewFixture {
protected:
    int starts = 0;
    int imports = 0;
    // The lambdas capture the fixture, which outlives a view held in the test body. GoogleTest
    // builds a new fixture for each test, so both counters start at zero.
    std::unique_ptr<NewRecordingView> make(bool importing)
    {
        auto view = std::make_unique<NewRecordingView>(importing);
        QObject::connect(view.get(), &NewRecordingView::startRecordingRequested, [this] { ++starts; });
        QObject::connect(view.get(), &NewRecordingView::importFileRequested, [this] { ++imports; });
        return view;
    }
};

TEST_F(NewRecordingViewTest, RowsCallBackAndImportWaitsWhileAnImportRuns)
{
    auto view = make(true);
    EXPECT_EQ(view->findChild<QPushButton*>("start-recording-button"), view->recordRow());
    EXPECT_EQ(view->findChild<QPushButton*>("import-audio-button"), view->importRow());
    view->importRow()->click();
    EXPECT_EQ(imports, 0);
    EXPECT_DOUBLE_EQ(view->importCardOpacity(), 0.5);
    view->recordRow()->click();
    EXPECT_EQ(starts, 1);

    // The same view is switched live; a count of exactly 1 afterwards also shows that the earlier
    // click was not kept and delivered late.
    view->setImporting(false);
    EXPECT_DOUBLE_EQ(view->importCardOpacity(), 1.0);
    view->importRow()->click();
    EXPECT_EQ(imports, 1);
}

TEST_F(NewRecordingViewTest, TextsFollowTheLanguageAndTheShortcutsDoNot)
{
    language->setLanguage(SupportedLanguage::russian, *defaults);
    auto view = make(false);
    EXPECT_EQ(view->title()->text(), QStringLiteral("Новая запись"));
    EXPECT_EQ(labelTexts(view->recordRow()).mid(1),
        (QStringList { "Записать", "Записывает микрофон и звук компьютера", "Ctrl+N" }));
    EXPECT_EQ(labelTexts(view->importRow()).mid(1),
        (QStringList { "Импорт аудиофайла", "Расшифровать готовый аудиофайл", "Ctrl+I" }));
    // No new view is built, so the existing labels must pick up the change themselves.
    language->setLanguage(SupportedLanguage::english, *defaults);
    EXPECT_EQ(labelTexts(view->recordRow()).at(1), QStringLiteral("Record"));
}

TEST_F(NewRecordingViewTest, PageStaysNarrowAndRowsFillOnHover)
{
    auto view = make(false);
    view->resize(1000, 700);
    view->show();
    // Showing and laying out need events to run; widths read earlier would not be the final ones.
    QCoreApplication::processEvents();
    EXPECT_LE(view->recordRow()->width(), 380);
    EXPECT_GT(view->recordRow()->width(), 300);
    const QPoint middle = view->rect().center();
    // Both centres are compared in view coordinates, with up to 2 pixels of slack for integer
    // rounding.
    EXPECT_LT(std::abs(view->recordRow()->mapTo(view.get(), view->recordRow()->rect().center()).x() - middle.x()), 3);

    // Sent straight to the row, so the test needs no real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(view->recordRow(), &enter);
    EXPECT_TRUE(view->recordRow()->property("isHovered").toBool());
    // The application style sheet fills a row in its "hovered" state.
    EXPECT_TRUE(view->recordRow()->property("hovered").toBool());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view->recordRow(), &leave);
    EXPECT_FALSE(view->recordRow()->property("isHovered").toBool());

    // The record icon carries the accent, the import icon the secondary colour.
    EXPECT_EQ(view->recordRow()->findChildren<QLabel*>().front()->palette().color(QPalette::WindowText),
        design::accent(view->palette()));
    EXPECT_EQ(view->importRow()->findChildren<QLabel*>().front()->palette().color(QPalette::WindowText),
        design::textSecondary(view->palette()));
}

TEST_F(NewRecordingViewTest, NarrowPageWrapsTheDescriptionsAndLinesUpTheRows)
{
    language->setLanguage(SupportedLanguage::russian, *defaults);
    auto view = make(false);
    view->resize(320, 700);
    view->show();
    QCoreApplication::processEvents();
    for (QPushButton* row : { view->recordRow(), view->importRow() }) {
        EXPECT_FALSE(row->accessibleName().isEmpty()) << "a row without text is named for assistive tools";
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        // Stops here on a mismatch, since the indexes up to 3 below would be out of range.
        ASSERT_EQ(labels.size(), 4);
        EXPECT_FALSE(labels.front()->pixmap().isNull()) << "the row's symbol is drawn";
        for (QLabel* text : { labels.at(1), labels.at(2) }) {
            EXPECT_TRUE(text->wordWrap());
            // heightForWidth is the height the wrapped text needs at its present width; a shorter
            // label would cut off lines. One pixel is allowed for rounding.
            EXPECT_GE(text->height() + 1, text->heightForWidth(text->width())) << text->text().toStdString();
            EXPECT_LE(text->geometry().right(), labels.at(3)->geometry().left()) << "the texts stay clear of the key";
        }
    }
    // Returns the whole rectangle of the description label; callers take its left edge and width.
    // Descriptions and keys differ between the rows, so equal values show that neither shifts the
    // text column.
    const auto textLeft = [](QPushButton* row) { return row->findChildren<QLabel*>().at(2)->geometry(); };
    EXPECT_EQ(textLeft(view->recordRow()).left(), textLeft(view->importRow()).left());
    EXPECT_EQ(textLeft(view->recordRow()).width(), textLeft(view->importRow()).width());
}
