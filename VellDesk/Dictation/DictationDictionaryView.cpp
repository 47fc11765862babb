/*
 * Shows the dictionary as an add form, a search field and a list with one row of widgets per word.
 * The constructor builds the fixed widgets without their wording; retranslate fills that in and
 * ends in rebuild, which makes the rows anew. Adding and removing go to the store, and the page
 * does not touch its rows itself: the store's wordsChanged signal leads back to rebuild, as do a
 * new search text and a change of language. So what is shown is derived from the store, the search
 * field and the current language each time.
 */
#include "Dictation/DictationDictionaryView.h"

#include "Dictation/DictationDictionaryStore.h"
#include "Dictation/DictationPageStyle.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"
#include "Shell/DesignSystem.h"
#include "UI/ContentUnavailableViewCompat.h"
#include "UI/LayoutClearing.h"
#include "UI/SymbolIcons.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

using dictationui::divider;
using dictationui::plainLabel;
using dictationui::sized;

DictationDictionaryView::DictationDictionaryView(
    DictationDictionaryStore& store, LanguageManager& language, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_language(language)
    , m_defaults(defaults)
{
    // The store, the language manager and the defaults are kept as references and used by later
    // slots, so they have to outlive the page.
    setObjectName(QStringLiteral("dictionary-page"));
    // The page scrolls as a whole where the window is too short for its
    // header; the words scroll in their own list below it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* pageScroll = new QScrollArea(this);
    pageScroll->setObjectName(QStringLiteral("dictionary-page-scroll"));
    pageScroll->setWidgetResizable(true);
    pageScroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(pageScroll);
    pageScroll->setWidget(body);
    outer->addWidget(pageScroll);
    auto* page = new QVBoxLayout(body);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The header and the other sections start as children of this widget, but the page layout sits
    // on body and reparents them when they are added, so they scroll with it.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 24, 24, 24);
    headerLayout->setSpacing(12);
    m_title = plainLabel({}, header, QStringLiteral("dictionary-title"));
    m_title->setFont(dictationui::titleFont());
    headerLayout->addWidget(m_title);

    auto* about = new QVBoxLayout;
    about->setSpacing(4);
    m_description = plainLabel({}, header, QStringLiteral("dictionary-description"));
    m_description->setWordWrap(true);
    m_description->setFont(sized(13));
    about->addWidget(m_description);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(12);
    // One pass for each kind of entry, word-only first. The pointers are kept because the captions
    // are empty until retranslate, which also renews the badge texts when the language changes.
    for (const bool replacement : { false, true }) {
        auto* item = new QHBoxLayout;
        item->setSpacing(4);
        QLabel* badge = makeBadge(replacement, header);
        QLabel* caption = plainLabel({}, header);
        caption->setFont(sized(11));
        item->addWidget(badge);
        item->addWidget(caption);
        legend->addLayout(item);
        (replacement ? m_replaceLegendBadge : m_biasLegendBadge) = badge;
        (replacement ? m_replaceLegend : m_biasLegend) = caption;
    }
    legend->addStretch();
    about->addLayout(legend);
    headerLayout->addLayout(about);

    m_warning = new QFrame(header);
    m_warning->setObjectName(QStringLiteral("dictionary-warning"));
    // The selector names this one frame, so the tint and the corners do not spread to the icon and
    // the text inside it. It has to match the object name set above. An alpha of 26 out of 255 is
    // about 10 %.
    m_warning->setStyleSheet(
        QStringLiteral("#dictionary-warning { background: rgba(255, 149, 0, 26); border-radius: 8px; }"));
    auto* warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(10, 10, 10, 10);
    warningLayout->setSpacing(8);
    auto* warningIcon = new QLabel(m_warning);
    symbols::setLabelSymbol(warningIcon, QStringLiteral("exclamationmark.triangle.fill"), 12);
    warningLayout->addWidget(warningIcon, 0, Qt::AlignTop);
    m_warningText = plainLabel({}, m_warning, QStringLiteral("dictionary-warning-text"));
    m_warningText->setWordWrap(true);
    m_warningText->setFont(sized(11));
    warningLayout->addWidget(m_warningText, 1);
    headerLayout->addWidget(m_warning);

    auto* addBlock = new QVBoxLayout;
    addBlock->setSpacing(4);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_wordField = new QLineEdit(header);
    m_wordField->setObjectName(QStringLiteral("dictionary-word-field"));
    m_wordField->setFont(sized(14));
    auto* arrow = plainLabel({}, header);
    // The arrow is the same in every language, so it is set here and retranslate leaves it alone.
    arrow->setText(QStringLiteral("→"));
    m_replacementField = new QLineEdit(header);
    m_replacementField->setObjectName(QStringLiteral("dictionary-replacement-field"));
    m_replacementField->setFont(sized(14));
    m_addButton = new QPushButton(header);
    m_addButton->setObjectName(QStringLiteral("dictionary-add-button"));
    addRow->addWidget(m_wordField, 1);
    addRow->addWidget(arrow);
    addRow->addWidget(m_replacementField, 1);
    addRow->addWidget(m_addButton);
    addBlock->addLayout(addRow);
    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    m_hint = plainLabel({}, header, QStringLiteral("dictionary-hint"));
    m_hint->setFont(sized(11));
    hintRow->addWidget(m_hint);
    hintRow->addStretch();
    addBlock->addLayout(hintRow);
    headerLayout->addLayout(addBlock);
    page->addWidget(header);
    page->addWidget(divider(this));

    m_searchRow = new QWidget(this);
    m_searchRow->setObjectName(QStringLiteral("dictionary-search-row"));
    auto* searchLayout = new QVBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(0);
    auto* searchInner = new QHBoxLayout;
    searchInner->setContentsMargins(24, 12, 24, 12);
    auto* magnifier = new QLabel(m_searchRow);
    symbols::setLabelSymbol(magnifier, QStringLiteral("magnifyingglass"), 14);
    m_searchField = new QLineEdit(m_searchRow);
    m_searchField->setObjectName(QStringLiteral("dictionary-search-field"));
    m_searchField->setFrame(false);
    m_searchField->setFont(sized(14));
    searchInner->addWidget(magnifier);
    searchInner->addWidget(m_searchField, 1);
    searchLayout->addLayout(searchInner);
    searchLayout->addWidget(divider(m_searchRow));
    page->addWidget(m_searchRow);
    m_unreadableNotice = dictationui::unreadableFileNotice(QStringLiteral("dictionary-unreadable-notice"), this);
    page->addWidget(m_unreadableNotice);

    // The empty state and the word list both have stretch 1, and rebuild shows exactly one of
    // them, so whichever is visible takes the height left below the header.
    m_emptyState = new ContentUnavailableViewCompat(QString(), QString(), std::nullopt, this);
    m_emptyState->setObjectName(QStringLiteral("dictionary-empty-state"));
    page->addWidget(m_emptyState, 1);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("dictionary-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list shrinks to this height and no further; in a still shorter window the outer scroll
    // area takes over. Without it the list could be squeezed to almost nothing before the page
    // began to scroll.
    scroll->setMinimumHeight(120);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("dictionary-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(24, 0, 24, 0);
    m_listLayout->setSpacing(0);
    // This stretch has to remain the last item: it takes the spare height, so a few rows stay
    // together at the top instead of spreading out. rebuild inserts its rows before it.
    m_listLayout->addStretch();
    scroll->setWidget(m_list);
    page->addWidget(scroll, 1);

    // Return in either field does the same as the button. The search field and the store share one
    // slot, so a filter stays in force when words are added or removed.
    connect(m_wordField, &QLineEdit::textChanged, this, &DictationDictionaryView::updateAddButton);
    connect(m_wordField, &QLineEdit::returnPressed, this, &DictationDictionaryView::addWord);
    connect(m_replacementField, &QLineEdit::returnPressed, this, &DictationDictionaryView::addWord);
    connect(m_addButton, &QPushButton::clicked, this, &DictationDictionaryView::addWord);
    connect(m_searchField, &QLineEdit::textChanged, this, &DictationDictionaryView::rebuild);
    connect(&m_store, &DictationDictionaryStore::wordsChanged, this, &DictationDictionaryView::rebuild);
    connect(&m_language, &LanguageManager::currentChanged, this, &DictationDictionaryView::retranslate);
    // The first call also creates the first rows, by way of rebuild. The button needs its own
    // call, since the word field is empty from the start and has sent no textChanged.
    retranslate();
    updateAddButton();
}

// Looks the text up in the language current at the time of the call, so widgets made earlier keep
// their old wording until retranslate sets it again. The source arrives as a runtime pointer,
// which the translation tools cannot collect; the callers therefore mark their literals with
// QT_TRANSLATE_NOOP under the same "Dictation" context.
QString DictationDictionaryView::text(const char* source) const
{
    return Translations::in(m_language.current()).translate("Dictation", source);
}

// Returns copies, in the store's order, of the words whose spelling or replacement contains the
// search text in any letter case. For an entry "K8s" with the replacement "Kubernetes", both "k8"
// and "NETES" find it. An empty search keeps all words. The search text is not trimmed, so a blank
// in it has to match as well.
std::vector<DictionaryWord> DictationDictionaryView::filteredWords() const
{
    const QString search = m_searchField->text();
    std::vector<DictionaryWord> shown;
    for (const DictionaryWord& word : m_store.words()) {
        const bool matches = search.isEmpty() || QString::fromStdString(word.word).contains(search, Qt::CaseInsensitive)
            || (word.replacement && QString::fromStdString(*word.replacement).contains(search, Qt::CaseInsensitive));
        if (matches)
            shown.push_back(word);
    }
    return shown;
}

void DictationDictionaryView::addWord()
{
    // Checked here too, because Return reaches this slot even while the button is disabled.
    const QString word = m_wordField->text().trimmed();
    if (word.isEmpty())
        return;
    // A replacement of blanks becomes no replacement at all, which makes the entry a plain
    // vocabulary word and not a rule that replaces with nothing.
    const QString replacement = m_replacementField->text().trimmed();
    m_store.addWord(word, replacement.isEmpty() ? std::nullopt : std::optional<QString>(replacement));
    // By now the store has sent wordsChanged and the list is rebuilt. The store reports no result,
    // so the fields are emptied for a word it already had as well. Clearing the word field also
    // disables the button through textChanged.
    m_wordField->clear();
    m_replacementField->clear();
}

void DictationDictionaryView::updateAddButton()
{
    // Trims as addWord does, so the button is not enabled for an entry that would be ignored.
    m_addButton->setEnabled(!m_wordField->text().trimmed().isEmpty());
}

// Serves the legend and the rows alike. Colours and wording are worked out at the time of the call
// and fixed in the label: a badge does not follow a later change of accent, scheme or language by
// itself.
QLabel* DictationDictionaryView::makeBadge(bool replacement, QWidget* parent) const
{
    auto* badge = plainLabel({}, parent, QStringLiteral("dictionary-badge"));
    badge->setProperty("replacement", replacement);
    // The orange of a replacement is the deeper shade on light, so the badge's
    // text keeps 4.5:1 on its own tint.
    const ColorScheme scheme = design::schemeOf(QApplication::palette());
    const QColor colour = replacement
        ? (scheme == ColorScheme::dark ? QColor(255, 149, 0) : QColor(0x98, 0x59, 0x00))
        : design::accentColor(design::currentAccent(m_defaults), scheme, QApplication::palette());
    QFont font = design::mono();
    font.setPointSize(9);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    badge->setFont(font);
    // The tint is the text colour at 8 % opacity. It needs the HexArgb form below, since the plain
    // name drops the alpha: the light orange gives #985900 for the text and #14985900 for the
    // fill, 0x14 being 20 of 255.
    QColor fill = colour;
    fill.setAlphaF(0.08);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; }")
                             .arg(colour.name(), fill.name(QColor::HexArgb)));
    badge->setText(
        text(replacement ? QT_TRANSLATE_NOOP("Dictation", "REPLACE") : QT_TRANSLATE_NOOP("Dictation", "BIAS")));
    return badge;
}

QWidget* DictationDictionaryView::makeRow(const DictionaryWord& word)
{
    auto* row = new QWidget(m_list);
    row->setObjectName(QStringLiteral("dictionary-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    QLabel* wordLabel = plainLabel({}, row, QStringLiteral("dictionary-row-word"));
    wordLabel->setText(QString::fromStdString(word.word));
    wordLabel->setFont(sized(14));
    layout->addWidget(wordLabel);
    // The replacement is dereferenced below, so isReplacementRule may be true only for a word that
    // has one.
    if (word.isReplacementRule()) {
        auto* arrow = plainLabel({}, row);
        arrow->setText(QStringLiteral("→"));
        layout->addWidget(arrow);
        QLabel* replacement = plainLabel({}, row, QStringLiteral("dictionary-row-replacement"));
        replacement->setText(QString::fromStdString(*word.replacement));
        replacement->setFont(sized(14));
        layout->addWidget(replacement);
    }
    layout->addWidget(makeBadge(word.isReplacementRule(), row));
    layout->addStretch();
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("dictionary-row-remove"));
    remove->setAutoRaise(true);
    remove->setIcon(symbols::icon(QStringLiteral("xmark")));
    // A tool button shows its icon alone by default; the text stands in if the icon is null.
    remove->setText(QStringLiteral("×"));
    remove->setToolTip(text(QT_TRANSLATE_NOOP("Dictation", "Remove word")));
    layout->addWidget(remove);
    // The click comes long after rebuild's temporary list, which word refers to, is gone, so the
    // handler keeps its own copy. deleteWord then emits wordsChanged, and the rows, this one
    // included, are replaced while the click is still being handled.
    const DictionaryWord removed = word;
    connect(remove, &QToolButton::clicked, this, [this, removed] { m_store.deleteWord(removed); });
    return row;
}

void DictationDictionaryView::retranslate()
{
    m_title->setText(text(QT_TRANSLATE_NOOP("Dictation", "Dictionary")));
    m_description->setText(text(QT_TRANSLATE_NOOP("Dictation",
        "Each entry biases the recognizer toward your spelling. Add an optional replacement to also auto-correct a "
        "known misspelling after transcription.")));
    m_biasLegend->setText(text(QT_TRANSLATE_NOOP("Dictation", "Word boosts recognition")));
    m_replaceLegend->setText(text(QT_TRANSLATE_NOOP("Dictation", "Auto-corrects to replacement")));
    m_biasLegendBadge->setText(text(QT_TRANSLATE_NOOP("Dictation", "BIAS")));
    m_replaceLegendBadge->setText(text(QT_TRANSLATE_NOOP("Dictation", "REPLACE")));
    // The placeholders have to be set before the loop below, which measures them. One that is 130
    // px wide gives its field a minimum of 150 px, and a shorter translation lowers the minimum
    // again.
    m_wordField->setPlaceholderText(text(QT_TRANSLATE_NOOP("Dictation", "Word or phrase...")));
    m_replacementField->setPlaceholderText(text(QT_TRANSLATE_NOOP("Dictation", "Replace with... (optional)")));
    // Each field is wide enough for its whole placeholder, the frame and the
    // text margins beside it.
    for (QLineEdit* field : { m_wordField, m_replacementField })
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(field->placeholderText()) + 20);
    m_addButton->setText(text(QT_TRANSLATE_NOOP("Dictation", "Add")));
    m_hint->setText(
        text(QT_TRANSLATE_NOOP("Dictation", "Leave the right field empty to add a vocabulary booster only.")));
    m_searchField->setPlaceholderText(text(QT_TRANSLATE_NOOP("Dictation", "Search dictionary...")));
    // Row badges, tooltips, the warning, the notice and the empty state get their wording in
    // rebuild, so it has to run for a new language even though no word has changed.
    rebuild();
}

// Brings everything that depends on the words up to date. Two numbers matter: count is the whole
// dictionary and governs the warning and the search row, while the filtered list governs the rows
// and the empty state. A search therefore never hides the warning or its own field.
void DictationDictionaryView::rebuild()
{
    const std::size_t count = m_store.words().size();
    // Shown from kWarnAboveCount entries on, that number included.
    m_warning->setVisible(count >= kWarnAboveCount);
    // The number is put in front of the translated text, which begins with a blank for that
    // reason; a translation has to keep the blank.
    m_warningText->setText(QString::number(count)
        + text(QT_TRANSLATE_NOOP("Dictation",
            " entries — long vocabulary lists can confuse the recognizer and slow language detection. Keep entries "
            "focused on words that genuinely get misheard.")));
    m_searchRow->setVisible(count > 0);
    // The wording is set only when a copy was kept; otherwise the notice is hidden and its text
    // does not matter.
    if (const auto& kept = m_store.unreadableFile())
        m_unreadableNotice->setText(
            text(QT_TRANSLATE_NOOP("Dictation", "The dictionary file could not be read. It was kept as %1."))
                .arg(*kept));
    m_unreadableNotice->setVisible(m_store.unreadableFile().has_value());

    ui::clearLayout(m_listLayout, 1);
    const std::vector<DictionaryWord> shown = filteredWords();
    const bool empty = shown.empty();
    m_emptyState->setVisible(empty);
    m_scroll->setVisible(!empty);
    // An empty dictionary is tested first, so it reads "No Words Yet" whatever the search field
    // holds. With 12 words and a search that matches none, the second case reads "No Results".
    // With rows to show, the empty state is hidden and keeps its old text.
    if (count == 0) {
        m_emptyState->setTitle(text(QT_TRANSLATE_NOOP("Dictation", "No Words Yet")));
        m_emptyState->setIconName(QStringLiteral("book"));
        m_emptyState->setDescription(text(
            QT_TRANSLATE_NOOP("Dictation", "Add words dictation often misspells — names, acronyms, technical terms.")));
    } else if (empty) {
        m_emptyState->setTitle(text(QT_TRANSLATE_NOOP("Dictation", "No Results")));
        m_emptyState->setIconName(QStringLiteral("magnifyingglass"));
        m_emptyState->setDescription(text(QT_TRANSLATE_NOOP("Dictation", "No words match your search.")));
    }
    // Counting up from 0 keeps the rows in the store's order and above the stretch at the end;
    // appending them would put them below it.
    int at = 0;
    for (const DictionaryWord& word : shown)
        m_listLayout->insertWidget(at++, makeRow(word));
}

} // namespace vell
