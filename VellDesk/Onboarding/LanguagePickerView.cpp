/*
 * Lets the user choose the dictation language: one row for automatic detection, then rows from the
 * language catalogue, then a summary line. The store holds the selection and the rows only mirror
 * it. A click writes to the store, the store's change signal calls refresh(), and refresh() sets
 * marks, names and summary anew. An empty selection means automatic detection, and a row with an
 * empty code is the one that stands for it.
 */
#include "Onboarding/LanguagePickerView.h"

#include "Design/ContentButton.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Dictation/Stores/DictationLanguageStore.h"
#include "Foundation/Text/LanguageManager.h"
#include "Onboarding/OnboardingSlide.h"
#include "Onboarding/OnboardingText.h"
#include "Onboarding/OnboardingTr.h"
#include "UI/StyleRole.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vell {

namespace {

// Gives tr() the context "LanguagePickerView". It must match the context in the table below, or
// the lookup finds no translation and returns the English source.
struct LanguagePickerViewTr {
    Q_DECLARE_TR_FUNCTIONS(LanguagePickerView)
};
// The languages the picker names in the interface language; the others go
// by their own names.
const char* nameSource(const QString& code)
{
    // The macro only marks the names for the catalogue. The table stays in English and is
    // translated at each use, so it can be static and still follow a language change.
    static const std::pair<const char*, const char*> names[] = {
        //: Dictation language choice: the English language
        { "en", QT_TRANSLATE_NOOP("LanguagePickerView", "English") },
        //: Dictation language choice: the Russian language
        { "ru", QT_TRANSLATE_NOOP("LanguagePickerView", "Russian") },
        //: Dictation language choice: the Spanish language
        { "es", QT_TRANSLATE_NOOP("LanguagePickerView", "Spanish") },
        //: Dictation language choice: the German language
        { "de", QT_TRANSLATE_NOOP("LanguagePickerView", "German") },
        //: Dictation language choice: the French language
        { "fr", QT_TRANSLATE_NOOP("LanguagePickerView", "French") },
        //: Dictation language choice: the Italian language
        { "it", QT_TRANSLATE_NOOP("LanguagePickerView", "Italian") },
        //: Dictation language choice: the Portuguese language
        { "pt", QT_TRANSLATE_NOOP("LanguagePickerView", "Portuguese") },
        //: Dictation language choice: the Japanese language
        { "ja", QT_TRANSLATE_NOOP("LanguagePickerView", "Japanese") },
        //: Dictation language choice: the Korean language
        { "ko", QT_TRANSLATE_NOOP("LanguagePickerView", "Korean") },
        //: Dictation language choice: the Hindi language
        { "hi", QT_TRANSLATE_NOOP("LanguagePickerView", "Hindi") },
        //: Dictation language choice: the Arabic language
        { "ar", QT_TRANSLATE_NOOP("LanguagePickerView", "Arabic") },
        //: Dictation language choice: the Ukrainian language
        { "uk", QT_TRANSLATE_NOOP("LanguagePickerView", "Ukrainian") },
        //: Dictation language choice: the Polish language
        { "pl", QT_TRANSLATE_NOOP("LanguagePickerView", "Polish") },
        //: Dictation language choice: the Dutch language
        { "nl", QT_TRANSLATE_NOOP("LanguagePickerView", "Dutch") },
        //: Dictation language choice: the Turkish language
        { "tr", QT_TRANSLATE_NOOP("LanguagePickerView", "Turkish") },
    };
    // Codes are compared whole and with case, so "pt" finds Portuguese while "pt-BR" would find
    // nothing.
    for (const auto& [key, name] : names) {
        if (code == QLatin1String(key))
            return name;
    }
    // Null tells primaryName() to fall back to the language's own name.
    return nullptr;
}
} // namespace

// The manager, store and settings are kept by reference and used on later clicks and refreshes, so
// they have to outlive this widget.
LanguagePickerView::LanguagePickerView(LanguageManager& language, DictationLanguageStore& store,
    AppSettings& appSettings, std::optional<int> maxVisibleLanguages, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
    , m_store(store)
    , m_appSettings(appSettings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::space::m);
    // The empty code marks this as the automatic row; makeRow() and refresh() branch on it.
    Row automatic = makeRow(QStringLiteral("language-picker-auto"), {}, design::TextStyle::title3, this);
    column->addWidget(automatic.button);
    m_rows.push_back(automatic);
    auto* divider = new VellDivider(this);
    auto* dividerBox = new QVBoxLayout;
    dividerBox->setContentsMargins(0, design::space::xs, 0, design::space::xs);
    dividerBox->addWidget(divider);
    column->addLayout(dividerBox);
    auto* languages = new QVBoxLayout;
    languages->setSpacing(0);
    const auto& catalog = DictationLanguageCatalog::all();
    // No limit means the whole catalogue, and other values are forced into its size. With 20
    // entries, none gives 20, 5 gives the first 5, -1 gives 0 and 50 gives 20. A selected language
    // beyond the limit has no row, but the summary still names it.
    const int shown = std::clamp(
        maxVisibleLanguages.value_or(static_cast<int>(catalog.size())), 0, static_cast<int>(catalog.size()));
    for (int i = 0; i < shown; ++i) {
        const auto& entry = catalog[static_cast<std::size_t>(i)];
        Row row
            = makeRow(QStringLiteral("language-picker-row-") + entry.code, entry.code, design::TextStyle::input, this);
        languages->addWidget(row.button);
        m_rows.push_back(row);
    }
    column->addLayout(languages);
    m_summary = onboardingLabel(QStringLiteral("language-picker-summary"), design::TextStyle::caption, this);
    m_summary->setWordWrap(true);
    m_summary->setContentsMargins(0, design::space::xs, 0, 0);
    column->addWidget(m_summary);

    connect(&m_store, &DictationLanguageStore::selectedLanguagesChanged, this, [this] { refresh(); });
    // makeRow() leaves titles, details and marks blank, so this first call fills them in.
    refresh();
}

// Builds one clickable row and returns pointers to the parts refresh() rewrites. The automatic row
// differs by its spacing and by having no code label.
LanguagePickerView::Row LanguagePickerView::makeRow(
    const QString& name, const QString& code, design::TextStyle markStyle, QWidget* parent)
{
    auto* button = new ContentButton(parent);
    button->setObjectName(name);
    ui::setStyleRole(button, QStringLiteral("bare-row"));
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(0, code.isEmpty() ? design::space::xs : design::space::sm, 0,
        code.isEmpty() ? design::space::xs : design::space::sm);
    line->setSpacing(design::space::m);
    // Part names derive from the row's name: the row for "de" is "language-picker-row-de" and its
    // mark "language-picker-row-de-mark".
    auto* mark = onboardingLabel(name + QStringLiteral("-mark"), markStyle, button);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(code.isEmpty() ? design::space::xxs : design::space::hairline);
    auto* title = onboardingLabel(name + QStringLiteral("-title"), design::TextStyle::body, button);
    auto* detail = onboardingLabel(name + QStringLiteral("-detail"), design::TextStyle::caption, button);
    detail->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(detail);
    line->addWidget(mark, 0, Qt::AlignTop);
    line->addLayout(texts, 1);
    // The code reads the same in every interface language, so this label is set once and left out
    // of the returned Row.
    if (!code.isEmpty()) {
        auto* codeLabel = onboardingLabel(name + QStringLiteral("-code"), design::TextStyle::mono, button);
        codeLabel->setText(code);
        line->addWidget(codeLabel);
    }
    // The code is captured by value, because the reference parameter is gone by the time of a
    // click.
    connect(button, &QPushButton::clicked, this, [this, code] {
        if (code.isEmpty()) {
            // Detection is already automatic, so the click changes nothing and selectionChanged is
            // not sent either. Language rows have no such check: a click on one sends the signal
            // even if it was already selected.
            if (m_store.selectedLanguages().empty())
                return;
            m_store.setSelectedLanguages({}, m_appSettings);
        } else {
            m_store.selectLanguage(code, m_appSettings);
        }
        // Sent after the store call, so a listener that reads the store finds the outcome of the
        // click.
        Q_EMIT selectionChanged();
    });
    return { button, mark, title, detail, code };
}

// In a Russian interface the name is translated if nameSource() knows the code, otherwise it is
// the language's own name. Any other interface language gets the catalogue's English name, without
// a look at the table.
QString LanguagePickerView::primaryName(const DictationLanguageCatalog::Entry& entry, SupportedLanguage language)
{
    if (language == SupportedLanguage::russian) {
        const char* name = nameSource(entry.code);
        return name ? LanguagePickerViewTr::tr(name) : entry.nativeName;
    }
    return entry.englishName;
}

// The second line of a row is the language's own name, left out when the first line already says
// it. An entry called "English" in both fields gets no second line in an English interface.
std::optional<QString> LanguagePickerView::secondaryName(
    const DictationLanguageCatalog::Entry& entry, SupportedLanguage language)
{
    if (entry.nativeName == primaryName(entry, language))
        return std::nullopt;
    return entry.nativeName;
}

QString LanguagePickerView::summary(const std::set<QString>& selection, SupportedLanguage language)
{
    if (!selection.empty()) {
        // std::set is sorted, so begin() is the lowest code; with a single language selected it is
        // that one.
        if (const auto entry = DictationLanguageCatalog::entry(*selection.begin())) {
            // The English text names the language in English, the Russian in its own language.
            return OnboardingTr::tr("%1 only — fastest, lowest latency.")
                .arg(language.isRussian() ? entry->nativeName : entry->englishName);
        }
    }
    // Reached with an empty selection, and also when the catalogue has no entry for the code.
    return OnboardingTr::tr("Auto-detect mode — the model identifies the language from your audio.");
}

// Sets every row from the store and the current interface language. It depends on nothing from the
// previous call, so it can be run at any time after construction.
void LanguagePickerView::refresh()
{
    const SupportedLanguage language = m_language.current();
    const auto& selection = m_store.selectedLanguages();
    for (const Row& row : m_rows) {
        // With {"de"} selected, the "de" row is on and the automatic row off; with an empty set
        // only the automatic row is on.
        const bool selected = row.code.isEmpty() ? selection.empty() : selection.count(row.code) > 0;
        row.button->setProperty("selected", selected);
        row.mark->setText(selected ? QStringLiteral("●") : QStringLiteral("○"));
        design::setTextTone(row.mark, selected ? design::TextTone::accent : design::TextTone::tertiary);
        design::setTextTone(row.detail, design::TextTone::tertiary);
        if (row.code.isEmpty()) {
            row.title->setText(OnboardingTr::tr("Auto-detect any language"));
            row.detail->setText(
                OnboardingTr::tr("Best when you switch languages often. Slightly slower start than picking one."));
            // The visible text sits in child labels, so the button itself needs a name for screen
            // readers.
            row.button->setAccessibleName(row.title->text());
        } else {
            // Row codes were taken from the catalogue in the constructor, and the dereferences
            // below rely on entry() finding them again.
            const auto entry = DictationLanguageCatalog::entry(row.code);
            row.title->setText(primaryName(*entry, language));
            const auto secondary = secondaryName(*entry, language);
            row.detail->setText(secondary.value_or(QString()));
            // A hidden label takes no room in the layout, so a row with one name becomes shorter.
            row.detail->setVisible(secondary.has_value());
            row.button->setAccessibleName(row.title->text());
        }
        //: Onboarding: accessible description of the chosen dictation language
        row.button->setAccessibleDescription(selected ? OnboardingTr::tr("Selected") : QString());
        // Measured after the texts and the detail's visibility are set, since both change the
        // height the row's content needs.
        row.button->setMinimumHeight(row.button->layout()->sizeHint().height());
    }
    m_summary->setText(summary(selection, language));
}

// The labels hold finished strings that do not follow the translator, so they are written again
// when the language or locale changes.
void LanguagePickerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_LanguagePickerView.cpp"
