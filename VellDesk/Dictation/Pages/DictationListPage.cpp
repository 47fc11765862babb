/*
 * Builds the shared frame of a list page in steps that a subclass calls while laying itself out:
 * search row, state views, then rows. Each step appends to the given layout, so the order of the
 * calls is the order on screen. The steps also store the widgets that the show and set methods
 * later use without a null check, so addStateViews and addRows must have run before those are
 * called. A language change goes back to the subclass through its two retranslate methods.
 */
#include "Dictation/Pages/DictationListPage.h"

#include "Design/DesignSystem.h"
#include "Dictation/Pages/DictationPageStyle.h"
#include "Dictation/Pages/DictationTr.h"
#include "UI/EmptyStateView.h"
#include "UI/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vell {

DictationListPage::DictationListPage(const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
{
    setObjectName(name + QStringLiteral("-page"));
}

void DictationListPage::addSearchRow(QVBoxLayout* page, QWidget* parent)
{
    m_searchRow = new QWidget(parent);
    m_searchRow->setObjectName(m_name + QStringLiteral("-search-row"));
    // Two layouts are nested here: the outer one has no margins, so the divider runs the full
    // width, while the inner one insets just the magnifier and the field.
    auto* searchLayout = new QVBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(0);
    auto* searchInner = new QHBoxLayout;
    searchInner->setContentsMargins(design::space::xl, design::space::m, design::space::xl, design::space::m);
    auto* magnifier = new QLabel(m_searchRow);
    symbols::setLabelSymbol(magnifier, QStringLiteral("magnifyingglass"), 14);
    m_searchField = new QLineEdit(m_searchRow);
    m_searchField->setObjectName(m_name + QStringLiteral("-search-field"));
    m_searchField->setFrame(false);
    searchInner->addWidget(magnifier);
    searchInner->addWidget(m_searchField, 1);
    searchLayout->addLayout(searchInner);
    searchLayout->addWidget(dictationui::divider(m_searchRow));
    page->addWidget(m_searchRow);
}

void DictationListPage::addStateViews(QVBoxLayout* page, QWidget* parent)
{
    m_unreadableNotice = dictationui::unreadableFileNotice(m_name + QStringLiteral("-unreadable-notice"), parent);
    page->addWidget(m_unreadableNotice);
    // Made without texts, which setEmptyState supplies later. It has the same stretch as the rows,
    // so whichever of the two is visible fills the space left.
    m_emptyState = new EmptyStateView(QString(), QString(), std::nullopt, parent);
    m_emptyState->setObjectName(m_name + QStringLiteral("-empty-state"));
    page->addWidget(m_emptyState, 1);
}

void DictationListPage::addRows(QVBoxLayout* page, QWidget* rows)
{
    m_rows = rows;
    page->addWidget(rows, 1);
}

void DictationListPage::showUnreadable(const std::optional<QString>& kept, const QString& sentence)
{
    // A file that could not be read is not an empty one: say where it is.
    if (kept)
        m_unreadableNotice->setText(sentence.arg(*kept));
    // With no kept name the old text stays in the label, but the label is hidden.
    m_unreadableNotice->setVisible(kept.has_value());
}

void DictationListPage::showRows(bool any)
{
    m_emptyState->setVisible(!any);
    m_rows->setVisible(any);
}

void DictationListPage::setEmptyState(const QString& title, const QString& iconName, const QString& description)
{
    m_emptyState->setTitle(title);
    m_emptyState->setIconName(iconName);
    m_emptyState->setDescription(description);
}

void DictationListPage::setNoResults(const QString& description)
{
    // The title is looked up at the time of this call, so it follows a new language only when the
    // page calls this again.
    setEmptyState(DictationTr::tr("No Results"), QStringLiteral("magnifyingglass"), description);
}

void DictationListPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        retranslate();
        retranslateRows();
    }
}

} // namespace vell

#include "moc_DictationListPage.cpp"
