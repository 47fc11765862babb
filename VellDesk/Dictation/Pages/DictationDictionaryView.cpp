/*
 * Builds the dictionary page and keeps it in step with the store. Changes run in a circle: the
 * input fields and the list's remove requests call the store, its wordsChanged signal calls
 * rebuild(), and rebuild() filters the words afresh and hands them to the model behind the list.
 * Typing in the search field enters the same circle at rebuild(). The labels are created empty and
 * get their words in retranslate(), which ends in a rebuild() as well, so the widgets and the
 * model must exist before its first call.
 */
#include "Dictation/Pages/DictationDictionaryView.h"

#include "Design/DesignSystem.h"
#include "Dictation/Pages/DictationPageStyle.h"
#include "Dictation/Pages/DictationTr.h"
#include "Dictation/Pages/DictionaryWordsList.h"
#include "Dictation/Pages/DictionaryWordsModel.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace vell {

using dictationui::divider;
using dictationui::plainLabel;

// Keeps a reference to the store, which must outlive the page. The widgets come first, then the
// connections, and the first filling last.
DictationDictionaryView::DictationDictionaryView(DictationDictionaryStore& store, QWidget* parent)
    : DictationListPage(QStringLiteral("dictionary"), parent)
    , m_store(store)
{
    // The page scrolls as a whole where the window is too short for its
    // header; the words scroll in their own list below it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* pageScroll = new QScrollArea(this);
    pageScroll->setObjectName(QStringLiteral("dictionary-page-scroll"));
    // Lets the body grow with the viewport, so the word list gets the spare height; otherwise the
    // body would keep to its own size hint.
    pageScroll->setWidgetResizable(true);
    pageScroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(pageScroll);
    pageScroll->setWidget(body);
    outer->addWidget(pageScroll);
    auto* page = new QVBoxLayout(body);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    buildHeader(page);
    page->addWidget(divider(this));

    addSearchRow(page, this);
    addStateViews(page, this);

    // The list takes the model by reference, so the model is made first.
    m_model = new DictionaryWordsModel(this);
    m_list = new DictionaryWordsList(*m_model, this);
    // The floor keeps part of the list visible in a low window: once the header and these 120
    // pixels no longer fit, the outer scroll area starts to scroll.
    m_list->setMinimumHeight(120);
    addRows(page, m_list);
    connect(m_list, &DictionaryWordsList::removeRequested, this, &DictationDictionaryView::removeRow);

    connect(m_wordField, &QLineEdit::textChanged, this, &DictationDictionaryView::updateAddButton);
    // Enter works in both fields whatever the state of the button, which is why addWord() tests
    // for an empty word itself.
    connect(m_wordField, &QLineEdit::returnPressed, this, &DictationDictionaryView::addWord);
    connect(m_replacementField, &QLineEdit::returnPressed, this, &DictationDictionaryView::addWord);
    connect(m_addButton, &QPushButton::clicked, this, &DictationDictionaryView::addWord);
    connect(searchField(), &QLineEdit::textChanged, this, &DictationDictionaryView::rebuild);
    connect(&m_store, &DictationDictionaryStore::wordsChanged, this, &DictationDictionaryView::rebuild);
    // Gives the empty labels their texts and, through rebuild(), shows the first rows.
    retranslate();
    // No textChanged has arrived yet, so the button's first state is set by hand; with an empty
    // word field it starts disabled.
    updateAddButton();
}

// Creates the fixed upper part of the page. Whatever has wording is kept in a member so that
// retranslate() can set it again on the same widgets.
void DictationDictionaryView::buildHeader(QVBoxLayout* page)
{
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    headerLayout->setSpacing(design::space::m);
    m_title = plainLabel({}, header, QStringLiteral("dictionary-title"));
    design::setTextStyle(m_title, design::TextStyle::title2);
    headerLayout->addWidget(m_title);

    auto* about = new QVBoxLayout;
    about->setSpacing(design::space::xs);
    m_description = plainLabel({}, header, QStringLiteral("dictionary-description"));
    m_description->setWordWrap(true);
    design::setTextStyle(m_description, design::TextStyle::callout);
    about->addWidget(m_description);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(design::space::m);
    // Two passes build the legend: false makes the bias pair on the left, true the replacement
    // pair beside it. The conditional assignments at the end store each pair in its own members.
    for (const bool replacement : { false, true }) {
        auto* item = new QHBoxLayout;
        item->setSpacing(design::space::xs);
        QLabel* badge = makeBadge(replacement, header);
        QLabel* caption = plainLabel({}, header);
        design::setTextStyle(caption, design::TextStyle::caption);
        item->addWidget(badge);
        item->addWidget(caption);
        legend->addLayout(item);
        (replacement ? m_replaceLegendBadge : m_biasLegendBadge) = badge;
        (replacement ? m_replaceLegend : m_biasLegend) = caption;
    }
    // Takes up the spare width, so the two legend items stay together on the left.
    legend->addStretch();
    about->addLayout(legend);
    headerLayout->addLayout(about);

    // Whether the warning shows is decided in rebuild(), from the number of stored words.
    m_warning = new QFrame(header);
    m_warning->setObjectName(QStringLiteral("dictionary-warning"));
    auto* warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(design::space::ms, design::space::ms, design::space::ms, design::space::ms);
    warningLayout->setSpacing(design::space::s);
    auto* warningIcon = new QLabel(m_warning);
    symbols::setLabelSymbol(warningIcon, QStringLiteral("exclamationmark.triangle.fill"), 12);
    // Top alignment keeps the icon beside the first line when the text wraps onto several.
    warningLayout->addWidget(warningIcon, 0, Qt::AlignTop);
    m_warningText = plainLabel({}, m_warning, QStringLiteral("dictionary-warning-text"));
    m_warningText->setWordWrap(true);
    design::setTextStyle(m_warningText, design::TextStyle::caption);
    warningLayout->addWidget(m_warningText, 1);
    headerLayout->addWidget(m_warning);

    auto* addBlock = new QVBoxLayout;
    addBlock->setSpacing(design::space::xs);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(design::space::s);
    m_wordField = new QLineEdit(header);
    m_wordField->setObjectName(QStringLiteral("dictionary-word-field"));
    // Needs no member: the arrow is the same in each language and is not touched again.
    auto* arrow = plainLabel({}, header);
    arrow->setText(QStringLiteral("→"));
    m_replacementField = new QLineEdit(header);
    m_replacementField->setObjectName(QStringLiteral("dictionary-replacement-field"));
    m_addButton = new QPushButton(header);
    m_addButton->setObjectName(QStringLiteral("dictionary-add-button"));
    // The stretch factors divide the width the two fields share: of 800 pixels this one gets 300
    // and the replacement 500, as long as neither falls below the minimum width set in
    // retranslate().
    addRow->addWidget(m_wordField, 3);
    addRow->addWidget(arrow);
    // The replacement's placeholder is the longer: its field takes the larger share.
    addRow->addWidget(m_replacementField, 5);
    addRow->addWidget(m_addButton);
    addBlock->addLayout(addRow);
    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(design::space::sm);
    m_hint = plainLabel({}, header, QStringLiteral("dictionary-hint"));
    design::setTextStyle(m_hint, design::TextStyle::caption);
    hintRow->addWidget(m_hint);
    hintRow->addStretch();
    addBlock->addLayout(hintRow);
    headerLayout->addLayout(addBlock);
    page->addWidget(header);
}

// Returns copies in the store's order, so the caller may change or move them freely. The search is
// a case-insensitive substring test on the word or its replacement: an entry "teh" replaced by
// "the" is found by "TEH" and by "THE". The search text is not trimmed, so a space typed in it has
// to match too.
std::vector<DictionaryWord> DictationDictionaryView::filteredWords() const
{
    const QString search = searchField()->text();
    std::vector<DictionaryWord> shown;
    for (const DictionaryWord& word : m_store.words()) {
        // The order of the tests matters: an empty search accepts the word at once, and the
        // replacement is dereferenced only after it is known to be there.
        const bool matches = search.isEmpty() || QString::fromStdString(word.word).contains(search, Qt::CaseInsensitive)
            || (word.replacement && QString::fromStdString(*word.replacement).contains(search, Qt::CaseInsensitive));
        if (matches)
            shown.push_back(word);
    }
    return shown;
}

// Reached from the button and from Enter in either field. Blanks around both texts are dropped,
// and a word of blanks alone leaves the fields and the store as they are.
void DictationDictionaryView::addWord()
{
    const QString word = m_wordField->text().trimmed();
    if (word.isEmpty())
        return;
    const QString replacement = m_replacementField->text().trimmed();
    // A blank replacement is passed as none instead of as an empty string, which would ask for the
    // word to be replaced by nothing. So " Qt " with "  " beside it is added as "Qt" without a
    // replacement.
    m_store.addWord(word, replacement.isEmpty() ? std::nullopt : std::optional<QString>(replacement));
    // Clearing the word also emits textChanged, which disables the add button again.
    m_wordField->clear();
    m_replacementField->clear();
}

// Uses the same trimmed test as addWord(), so the button is enabled exactly when a click would add
// something; the two have to change together.
void DictationDictionaryView::updateAddButton()
{
    m_addButton->setEnabled(!m_wordField->text().trimmed().isEmpty());
}

QLabel* DictationDictionaryView::makeBadge(bool replacement, QWidget* parent) const
{
    auto* badge = plainLabel({}, parent, QStringLiteral("dictionary-badge"));
    // A style sheet can tell the two kinds apart by this property. Qt evaluates property selectors
    // when it polishes a widget and not again when the property changes, so it is set as soon as
    // the badge exists.
    badge->setProperty("replacement", replacement);
    design::setTextStyle(badge, design::TextStyle::monoTag);
    ui::setStyleRole(badge, QStringLiteral("dictionary-badge"));
    //: Dictionary: badge of a word that is replaced by another as it is dictated
    badge->setText(replacement
            ? DictationTr::tr("REPLACE")
            : /*: Dictionary: badge of a word the recognition is nudged towards */ DictationTr::tr("BIAS"));
    return badge;
}

// The row counts in the model's rows, which hold only what the search lets through, so it is no
// index into the store. The word is therefore looked up in the model and deleted by value; a row
// the model has no word for is ignored.
void DictationDictionaryView::removeRow(int row)
{
    // The store's change takes the row away: the word is copied first.
    if (const DictionaryWord* shown = m_model->wordAt(row)) {
        const DictionaryWord removed = *shown;
        m_store.deleteWord(removed);
    }
}

// Sets the texts that do not depend on the stored words, then leaves the others to rebuild(). It
// may run any number of times, as it creates no widgets.
void DictationDictionaryView::retranslate()
{
    //: Dictionary page: page title (the user's own words for dictation)
    m_title->setText(DictationTr::tr("Dictionary"));
    m_description->setText(DictationTr::tr(
        "Each entry biases the recognizer toward your spelling. Add an optional replacement to also auto-correct a "
        "known misspelling after transcription."));
    m_biasLegend->setText(DictationTr::tr("Word boosts recognition"));
    m_replaceLegend->setText(DictationTr::tr("Auto-corrects to replacement"));
    //: Dictionary: legend badge of a word the recognition is nudged towards
    m_biasLegendBadge->setText(DictationTr::tr("BIAS"));
    //: Dictionary: legend badge of a word that is replaced as it is dictated
    m_replaceLegendBadge->setText(DictationTr::tr("REPLACE"));
    m_wordField->setPlaceholderText(DictationTr::tr("Word or phrase..."));
    m_replacementField->setPlaceholderText(DictationTr::tr("Replace with... (optional)"));
    // Each field is wide enough for its whole placeholder, the frame and the
    // text margins beside it, measured in the type the style sheet gives it.
    for (QLineEdit* field : { m_wordField, m_replacementField }) {
        // Before a widget is first shown its style sheet font may not be applied yet; polishing it
        // here makes the metrics on the next line those of the final font.
        field->ensurePolished();
        // A placeholder 140 pixels wide gives a minimum of 151. The value is set anew on each
        // call, so a shorter wording lets the field become narrower again.
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(field->placeholderText()) + 10 + 1);
    }
    //: Dictionary: button that adds the typed word
    m_addButton->setText(DictationTr::tr("Add"));
    m_hint->setText(DictationTr::tr("Leave the right field empty to add a vocabulary booster only."));
    searchField()->setPlaceholderText(DictationTr::tr("Search dictionary..."));
    m_list->setRemoveHelp(DictationTr::tr("Remove word"));
    // The warning, the empty state and the note about an unreadable file get their wording there,
    // so they would keep their former language without this call.
    rebuild();
}

// Brings everything that depends on the words up to date. The count is that of all stored words,
// while the rows are only those that match the search; the two must not be mixed up below.
void DictationDictionaryView::rebuild()
{
    const std::size_t count = m_store.words().size();
    // Shown from kWarnAboveCount entries on, that number included.
    m_warning->setVisible(count >= kWarnAboveCount);
    // The macro only marks the text for the translation tools and yields it unchanged; the lookup
    // with the right plural form happens in the call to tr() below.
    const char* warning = QT_TRANSLATE_N_NOOP("Dictation",
        "%n entries — long vocabulary lists can confuse the recognizer and slow language detection. Keep entries "
        "focused on words that genuinely get misheard.");
    // The plural count is an int, so a larger size is capped at INT_MAX instead of being converted
    // to some other, possibly negative, number.
    m_warningText->setText(DictationTr::tr(warning, nullptr, static_cast<int>(std::min<std::size_t>(count, INT_MAX))));
    // Depends on the stored words and not on the matches: a search that finds nothing must keep
    // its field, or the user could not clear it.
    searchRow()->setVisible(count > 0);
    showUnreadable(
        m_store.unreadableFile(), DictationTr::tr("The dictionary file could not be read. It was kept as %1."));

    std::vector<DictionaryWordRow> rows;
    // The loop keeps the returned vector alive until it ends, and its words are copies, so moving
    // out of them leaves the store untouched.
    for (DictionaryWord& word : filteredWords())
        rows.emplace_back(std::move(word));
    // Has to be asked before the next line moves the rows away, after which the vector no longer
    // tells whether anything matched.
    const bool empty = rows.empty();
    m_model->replaceRows(std::move(rows));
    showRows(!empty);
    // An empty store and a search without matches get different texts: no words at all gives "No
    // Words Yet", while 12 words of which none matches gives the search message. With rows to
    // show, neither is set.
    if (count == 0)
        setEmptyState(DictationTr::tr("No Words Yet"), QStringLiteral("book"),
            DictationTr::tr("Add words dictation often misspells — names, acronyms, technical terms."));
    else if (empty)
        setNoResults(DictationTr::tr("No words match your search."));
}

// Leaves the filter and the rows' words alone, unlike rebuild(), and does nothing while there is
// no model.
void DictationDictionaryView::retranslateRows()
{
    // The rows' badges are worded in the interface language.
    if (m_model)
        m_model->touchAll();
}

} // namespace vell

#include "moc_DictationDictionaryView.cpp"
