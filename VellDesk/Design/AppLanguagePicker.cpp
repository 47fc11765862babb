/*
 * Shows the selectable languages in a combo box and passes the user's choice to LanguageManager. A
 * choice travels through a queued call to the manager, whose currentChanged signal then brings the
 * selection up to date. Texts are renewed separately, on Qt's LanguageChange event. Combo
 * positions and m_languages share one order, so an index means the same in both.
 */
#include "Design/AppLanguagePicker.h"

#include "Core/TextContexts.h"
#include "Foundation/Text/LanguageManager.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace vell {

AppLanguagePicker::AppLanguagePicker(
    LanguageManager& manager, QList<SupportedLanguage> selectableLanguages, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_languages(std::move(selectableLanguages))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("settings-app-language-picker"));
    row->addWidget(m_label);
    row->addWidget(m_combo, 1);
    // `activated` is the user's choice; programmatic changes do not count.
    // The switch runs from the event loop once the combo box has finished
    // emitting: a page that rebuilds itself for the new language deletes
    // this picker, and QComboBox still emits `textActivated` after
    // `activated` returns.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_languages.size())
            return;
        // The language is copied and the manager is the receiver, so the queued call needs nothing
        // from this picker by the time it runs.
        const SupportedLanguage chosen = m_languages.at(index);
        QMetaObject::invokeMethod(
            &m_manager, [manager = &m_manager, chosen] { manager->setLanguage(chosen); }, Qt::QueuedConnection);
    });
    connect(&m_manager, &LanguageManager::currentChanged, this, &AppLanguagePicker::showChoice);
    // Entries start with empty texts; retranslate fills them in by index, so it must run after
    // this loop.
    for (const SupportedLanguage language : m_languages)
        m_combo->addItem(QString(), language.rawValue());
    retranslate();
    showChoice();
}

// A system in Russian shows Russian and a system in any other language, such as German, shows
// English.
SupportedLanguage AppLanguagePicker::shownLanguage(SupportedLanguage current, const QLocale& systemLocale)
{
    if (current == SupportedLanguage::followSystem)
        return systemLocale.language() == QLocale::Russian ? SupportedLanguage::russian : SupportedLanguage::english;
    return current;
}

void AppLanguagePicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void AppLanguagePicker::retranslate()
{
    m_label->setText(ShellTr::tr("App language"));
    for (int index = 0; index < m_languages.size(); ++index)
        m_combo->setItemText(index, m_languages.at(index).displayName());
}

void AppLanguagePicker::showChoice()
{
    // Keeps listeners on the combo box from taking this update for a change of selection.
    const QSignalBlocker blocker(m_combo);
    const SupportedLanguage shown = shownLanguage(m_manager.current(), QLocale::system());
    // A language missing from the list gives index -1, which leaves the combo box with nothing
    // selected.
    m_combo->setCurrentIndex(static_cast<int>(m_languages.indexOf(shown)));
}

} // namespace vell

#include "moc_AppLanguagePicker.cpp"
