/*
 * Shows one inbox item as a scrolling page: its header, a needs-input notice, the summary with its
 * audio controls, and the original material. The widgets are built once, without text, and render
 * fills them from m_inputs, first in the constructor and then on new inputs or retranslation.
 * Static functions work out from the item what is to be shown, and the render methods apply it to
 * the widgets. Buttons and links only emit signals, so their effect on the page arrives through
 * setInputs. Lists and the long text are replaced only when what they show has changed, which
 * keeps the reader's selection and place.
 */
#include "Inbox/ItemDetailView.h"

#include "Design/DesignSystem.h"
#include "Design/ElidedLabel.h"
#include "Design/VellComponents.h"
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"
#include "Inbox/InboxWidgets.h"
#include "Library/RecordWords.h"
#include "UI/StyleRole.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vell {

namespace {

// Compares contents, not pointers, since the left side is a std::string. An empty word, as
// audioControls passes for an item without audio, matches none of the words used here.
bool isOneOf(const std::string& word, std::initializer_list<const char*> words)
{
    for (const char* candidate : words) {
        if (word == candidate)
            return true;
    }
    return false;
}

// The item compared as the service sent it: every field, in one pass.
bool sameInputs(const ItemDetailView::Inputs& a, const ItemDetailView::Inputs& b)
{
    // The flags come first because && stops at the first difference: both items are encoded to
    // JSON only when all three flags agree.
    return a.isGeneratingSummaryAudio == b.isGeneratingSummaryAudio
        && a.isDownloadingSummaryAudio == b.isDownloadingSummaryAudio
        && a.isPlayingSummaryAudio == b.isPlayingSummaryAudio && json::encode(a.item) == json::encode(b.item);
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// A wrapped plain-text label in the style (none: the page's font) and tone.
QLabel* textLabel(const QString& text, std::optional<design::TextStyle> style, design::TextTone tone, QWidget* parent,
    const char* objectName = nullptr, bool selectable = false)
{
    auto* label = new QLabel(parent);
    // Item text comes from outside the app; plain format shows any markup in it as characters
    // instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (style)
        design::setTextStyle(label, *style);
    label->setWordWrap(true);
    design::setTextTone(label, tone);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// A long text, read-only, put into its document in parts: the next part
// goes in as the view is scrolled near the end of what it shows.
class PartedTextView final : public QPlainTextEdit {
public:
    PartedTextView(QString text, QWidget* parent)
        : QPlainTextEdit(parent)
        , m_text(std::move(text))
    {
        setReadOnly(true);
        // Without this each inserted part would also be recorded in the document's undo history,
        // which a read-only view has no use for.
        setUndoRedoEnabled(false);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        appendPart();
        // Loads the next part two pages before the end, so the reader does not run into it. With a
        // maximum of 1000 and a page step of 24, scrolling to 952 or beyond adds a part; the
        // longer document then raises the maximum, and the next part waits for further scrolling.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (m_shown < m_text.size()
                && value >= verticalScrollBar()->maximum() - 2 * verticalScrollBar()->pageStep())
                appendPart();
        });
    }

    // The whole text, including the parts not yet put into the document.
    const QString& text() const { return m_text; }

private:
    // Moves one part of m_text, starting at m_shown, to the end of the document. Callers must have
    // text left to show or an empty text; the scroll handler checks this first.
    void appendPart()
    {
        qsizetype end = std::min(m_text.size(), m_shown + ItemDetailView::kLongTextPartCharacters);
        if (end < m_text.size()) {
            // At a line break near the end of the part, else never inside a
            // surrogate pair.
            const qsizetype newline = m_text.lastIndexOf(QLatin1Char('\n'), end - 1);
            // The line break goes into this part, so the next one starts on a fresh line. If the
            // part would end at 20000, a break at 18000 moves the end to 18001, while one at 15000
            // is 5000 back and is ignored. Requiring the break to lie after m_shown keeps out one
            // that belongs to an earlier part, or none at all (-1).
            if (newline > m_shown && end - newline < 4096)
                end = newline + 1;
            else if (m_text.at(end - 1).isHighSurrogate())
                --end;
        }
        // Read-only mode stops only the reader's editing, so a cursor can still insert. Adding at
        // the end leaves the document built so far in place, where setting the whole text anew
        // would lose the scroll position.
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_text.mid(m_shown, end - m_shown));
        m_shown = end;
    }

    QString m_text;
    // How many leading characters of m_text are in the document; it equals the text's size once
    // everything is shown.
    qsizetype m_shown = 0;
};

// A box painted with one fill and rounded corners, around a layout.
class FilledBox final : public QWidget {
public:
    FilledBox(QColor fill, qreal radius, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_radius(radius)
    {
    }

    // render sets the fill on every pass; the early return spares a repaint when the colour is the
    // same.
    void setFill(const QColor& fill)
    {
        if (fill == m_fill)
            return;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

QColor withAlpha(const QColor& color, float alpha)
{
    return design::wash(color, alpha);
}

// Sets a label's text, leaving it (and the selection in it) alone when the
// text stays the same.
void setShownText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// A part of the page without margins of its own, laid out like a nested layout.
template <typename Layout> Layout* bareLayout(QWidget* widget, int spacing)
{
    // Constructing the layout with the widget installs it there, so the widget must not have a
    // layout yet.
    auto* layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// render comes last because it writes to the widgets that buildContent creates.
ItemDetailView::ItemDetailView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("item-detail-root"));
    // The page follows the width of the viewport, so its labels wrap to the pane; with the
    // horizontal bar off, wider content could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    m_scroll->setWidget(buildContent());
    render();
}

void ItemDetailView::setInputs(Inputs inputs)
{
    // The language counts as an input: an unchanged item still has to be rendered again when its
    // words were last shown in another language.
    if (sameInputs(inputs, m_inputs) && m_shownLanguage == LanguageManager::shared().current())
        return;
    m_inputs = std::move(inputs);
    render();
}

// Shows the material in one of two widgets: the label for short or missing text, a PartedTextView
// for text longer than kLongTextCharacters. A text of exactly that length still goes into the
// label.
void ItemDetailView::showMaterial(const std::optional<QString>& text)
{
    const bool isLong = text && text->size() > kLongTextCharacters;
    // An existing view is kept while the same long text is shown, so repeated renders do not throw
    // the reader back to the top. It goes when the text became short, went missing or changed. The
    // next condition relies on m_longText reading as null after the delete.
    if (m_longText && (!isLong || m_longTextShown != *text)) {
        delete m_longText;
        m_longTextShown.clear();
    }
    if (isLong && !m_longText) {
        auto* view = new PartedTextView(*text, m_materialSection);
        view->setObjectName(QStringLiteral("item-material-text"));
        design::setTextStyle(view, design::TextStyle::bodyLarge);
        // 24 lines of body text and 8 points of slack: a line spacing of 20 gives 488. The height
        // is fixed so that the view scrolls inside itself, which is what makes PartedTextView load
        // its further parts.
        view->setFixedHeight(QFontMetrics(design::bodyLarge()).lineSpacing() * 24 + 8);
        m_materialLayout->addWidget(view);
        m_longText = view;
        m_longTextShown = *text;
    }
    m_materialLabel->setVisible(!isLong);
    if (isLong) {
        // Primary text on the page's own background, from the style sheet.
        ui::setStyleRole(m_longText, QStringLiteral("transparent-text"));
        design::setTextTone(m_longText, design::TextTone::primary);
    } else if (text) {
        setShownText(m_materialLabel, *text);
        design::setTextStyle(m_materialLabel, design::TextStyle::bodyLarge);
        m_materialLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_materialLabel->setContentsMargins(0, design::space::xs, 0, 0);
        design::setTextTone(m_materialLabel, design::TextTone::primary);
    } else {
        // One label serves as both the text and this placeholder, so each branch sets style,
        // interaction, margins and tone. Leaving one out here would let the look of the previous
        // item's text linger.
        setShownText(m_materialLabel, InboxTr::tr("Original text is not available in this item yet."));
        design::setTextStyle(m_materialLabel, design::TextStyle::callout);
        m_materialLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        m_materialLabel->setContentsMargins(0, 0, 0, 0);
        design::setTextTone(m_materialLabel, design::TextTone::secondary);
    }
}

// Goes straight to render, since render sets every translated text of the page; no widget has to
// be rebuilt for a new language.
void ItemDetailView::retranslate()
{
    render();
}

// True when at least one part of the summary has something to show. A summary text of only spaces
// counts as nothing, yet a single topic beside it is enough. A true result also guarantees that
// item.summary is set, which renderSummary depends on.
bool ItemDetailView::hasSummaryContent(const Item& item)
{
    if (!item.summary)
        return false;
    const ItemSummary& summary = *item.summary;
    return !qs(summary.summary.value_or(std::string())).trimmed().isEmpty()
        || (summary.keyPoints && !summary.keyPoints->empty()) || (summary.keyMoments && !summary.keyMoments->empty())
        || (summary.topics && !summary.topics->empty());
}

// Gives the trimmed body, or none when it is missing or blank; none makes showMaterial put up its
// placeholder. The length limit for long texts is therefore measured without the surrounding white
// space.
std::optional<QString> ItemDetailView::materialText(const Item& item)
{
    if (!item.body)
        return std::nullopt;
    const QString text = qs(*item.body).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString ItemDetailView::metadataLine(const Item& item, SupportedLanguage language)
{
    // The source and the status read as words, the date in the reader's way.
    QStringList pieces;
    // createdAt steps in only when occurredAt is missing. One that is present but blank is used as
    // it is, and the loop below then leaves the date out.
    const std::string date = item.occurredAt ? *item.occurredAt : item.createdAt;
    // The loop runs over pointers so that the date can be told from the two words by its address,
    // whatever its content. Blank pieces are skipped before joining: a blank status leaves source
    // and date with one slash between them, not two.
    for (const std::string* text : { &item.source, &item.status, &date }) {
        if (qs(*text).trimmed().isEmpty())
            continue;
        pieces.push_back(text == &date ? readableServerDate(*text, language) : recordWord(*text));
    }
    return pieces.join(QStringLiteral(" / "));
}

QString ItemDetailView::summaryPlaceholderText(const Item& item)
{
    // The same two statuses switch on the placeholder's spinner in render; a new working status
    // has to be added in both places.
    if (item.status == "fetching")
        return InboxTr::tr("Reading the source material...");
    if (item.status == "summarizing")
        return InboxTr::tr("Building the summary...");
    return InboxTr::tr("No summary yet.");
}

bool ItemDetailView::showsNeedsInput(const Item& item)
{
    // Looks at whether a summary text is present, not at what it holds: an empty string that is
    // present keeps the notice away.
    return item.state == "needs_input" && (!item.summary || !item.summary->summary);
}

// Works out the whole state of the audio controls without touching a widget; renderSummaryAudio
// applies it. For a succeeded audio that is downloading and not playing, the result is a disabled
// play button titled "Loading Audio" with the play symbol and the status "Loading audio...".
ItemDetailView::AudioControls ItemDetailView::audioControls(
    const Item& item, bool generating, bool downloading, bool playing)
{
    AudioControls controls;
    const std::optional<SummaryAudioState>& audio = item.summaryAudio;
    // Without audio the status is an empty string, which lets the comparisons below do without a
    // further check for the missing value.
    const std::string status = audio ? audio->status : std::string();
    const bool jobRunning = audio && isOneOf(status, { "queued", "running" });
    if (audio && status == "succeeded") {
        controls.isPlayButton = true;
        controls.title = downloading ? InboxTr::tr("Loading Audio")
                                     : (playing ? InboxTr::tr("Stop Audio") : InboxTr::tr("Play Audio"));
        controls.symbol = playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
        controls.enabled = !downloading;
        controls.statusText = downloading ? InboxTr::tr("Loading audio...") : InboxTr::tr("Audio ready");
    } else {
        // QT_TRANSLATE_NOOP only marks the words for the translation files; inboxText translates
        // the chosen key afterwards. Generating is tested first, so a retry of a failed audio
        // reads "Creating Audio" rather than "Try Audio Again". A status that matches no case
        // keeps this initial title.
        const char* key = QT_TRANSLATE_NOOP("Inbox", "Create Audio");
        if (generating)
            key = QT_TRANSLATE_NOOP("Inbox", "Creating Audio");
        else if (!audio)
            key = QT_TRANSLATE_NOOP("Inbox", "Create Audio");
        else if (jobRunning)
            key = QT_TRANSLATE_NOOP("Inbox", "Creating Audio");
        else if (status == "failed")
            key = QT_TRANSLATE_NOOP("Inbox", "Try Audio Again");
        controls.title = inboxText(key);
        controls.symbol = audio && status == "failed" ? QStringLiteral("arrow.clockwise") : QStringLiteral("waveform");
        // This branch leaves statusText unset, which hides the status label beside the button.
        controls.enabled = !generating;
    }
    // What stands below the button is decided apart from the button itself. Progress is tested
    // before failure, so a retry that is being generated replaces the old error with the progress
    // line.
    if (generating || jobRunning) {
        controls.below = AudioControls::Below::progress;
        controls.belowText = audio ? qs(audio->message) : InboxTr::tr("Creating summary audio...");
    } else if (audio && status == "failed") {
        controls.below = AudioControls::Below::failure;
        controls.belowText
            = audio->errorMessage ? qs(*audio->errorMessage) : InboxTr::tr("Summary audio generation failed.");
    }
    return controls;
}

// Gives the address as text, as a parsed QUrl and as a flag for whether it may be opened. A
// missing, empty or invalid address gives none, and the row is hidden.
std::optional<ItemDetailView::UrlRow> ItemDetailView::urlRow(const Item& item)
{
    if (!item.url)
        return std::nullopt;
    const QString text = qs(*item.url);
    // Strict mode makes a malformed address invalid, where the default mode would try to repair it
    // into something other than the text shown.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // Only http and https addresses with a host open on a click. An ftp address that parses is
    // still shown, but as selectable text.
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    return UrlRow { text, url, web };
}

// Builds the page once, with empty texts and unset fills that render supplies. The page is created
// without a parent because the constructor hands it to the scroll area, which takes ownership.
QWidget* ItemDetailView::buildContent()
{
    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    // On a wide pane the column stops at 860 and stays at the left, which keeps lines of text
    // readable in length.
    column->setMaximumWidth(860);
    pageLayout->addWidget(column, 1, Qt::AlignTop | Qt::AlignLeft);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    stack->setSpacing(design::space::l);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(design::space::xs);
    auto* kindRow = new QHBoxLayout;
    m_kind
        = textLabel(QString(), design::TextStyle::captionStrong, design::TextTone::primary, column, "item-detail-kind");
    kindRow->addWidget(m_kind);
    kindRow->addStretch(1);
    m_delete = new QToolButton(column);
    m_delete->setObjectName(QStringLiteral("item-detail-delete"));
    m_delete->setAutoRaise(true);
    m_delete->setIcon(inboxIcon(QStringLiteral("trash")));
    connect(m_delete, &QToolButton::clicked, this, &ItemDetailView::deleteRequested);
    kindRow->addWidget(m_delete);
    header->addLayout(kindRow);
    m_title
        = textLabel(QString(), design::TextStyle::title2, design::TextTone::primary, column, "item-detail-title", true);
    header->addWidget(m_title);
    // At most two lines, the second ending in "…" where a narrow pane needs more.
    m_metadata = new ElidedLabel(QString(), std::nullopt, column);
    m_metadata->setObjectName(QStringLiteral("item-detail-metadata"));
    m_metadata->setMaximumLines(2);
    // The label's own width hint is ignored, so a long metadata line is elided to the column
    // instead of widening it.
    m_metadata->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    design::setTextStyle(m_metadata, design::TextStyle::callout);
    header->addWidget(m_metadata);
    stack->addLayout(header);

    // The needs-input notice.
    auto* notice = new FilledBox(QColor(), 8, column);
    // Held as a plain widget but cast back to FilledBox in render, so it must be created as one.
    // The same goes for m_placeholder.
    m_notice = notice;
    m_notice->setObjectName(QStringLiteral("item-needs-input-notice"));
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(design::space::m, design::space::m, design::space::m, design::space::m);
    noticeRow->setSpacing(design::space::s);
    m_noticeMark = new QLabel(m_notice);
    noticeRow->addWidget(m_noticeMark, 0, Qt::AlignTop);
    m_noticeText = textLabel(QString(), design::TextStyle::callout, design::TextTone::primary, m_notice);
    noticeRow->addWidget(m_noticeText, 1);
    stack->addWidget(m_notice);

    buildSummarySection(column, stack);
    buildMaterialSection(column, stack);
    stack->addStretch(1);
    return page;
}

void ItemDetailView::buildSummarySection(QWidget* column, QVBoxLayout* stack)
{
    // Summary.
    auto* summarySection = new QWidget(column);
    summarySection->setObjectName(QStringLiteral("item-summary-section"));
    auto* summary = bareLayout<QVBoxLayout>(summarySection, 12);
    m_summaryHeading = textLabel(QString(), design::TextStyle::subheadline, design::TextTone::primary, summarySection);
    summary->addWidget(m_summaryHeading);
    m_audioRow = new QWidget(summarySection);
    auto* audioRow = bareLayout<QHBoxLayout>(m_audioRow, 8);
    m_audioButton = new VellGhostButton(QString(), m_audioRow);
    // One button serves both jobs, and its object name at the time of the click decides which
    // signal goes out. renderSummaryAudio sets that name; changing it there but not here would
    // turn a click on play into a request for new audio.
    connect(m_audioButton, &QPushButton::clicked, this, [this] {
        if (m_audioButton->objectName() == QLatin1String("item-summary-audio-play-button"))
            Q_EMIT playSummaryAudioRequested();
        else
            Q_EMIT generateSummaryAudioRequested();
    });
    audioRow->addWidget(m_audioButton);
    m_audioStatus = textLabel(
        QString(), design::TextStyle::callout, design::TextTone::primary, m_audioRow, "item-summary-audio-status");
    audioRow->addWidget(m_audioStatus);
    audioRow->addStretch(1);
    summary->addWidget(m_audioRow);
    // This fill does not depend on the palette, so it is given once here and not refreshed in
    // render.
    auto* progress = new FilledBox(withAlpha(design::red(), 0.10F), 8, summarySection);
    m_audioProgress = progress;
    m_audioProgress->setObjectName(QStringLiteral("item-summary-audio-progress"));
    auto* progressRow = new QHBoxLayout(m_audioProgress);
    progressRow->setContentsMargins(design::space::m, design::space::s, design::space::m, design::space::s);
    progressRow->setSpacing(design::space::s);
    progressRow->addWidget(makeInboxSpinner(m_audioProgress), 0, Qt::AlignVCenter);
    m_audioProgressText = textLabel(QString(), design::TextStyle::callout, design::TextTone::primary, m_audioProgress,
        "item-summary-audio-progress-text");
    progressRow->addWidget(m_audioProgressText, 1);
    summary->addWidget(m_audioProgress);
    m_audioFailure = textLabel(QString(), design::TextStyle::caption, design::TextTone::destructive, summarySection,
        "item-summary-audio-failure");
    summary->addWidget(m_audioFailure);
    m_summaryText = textLabel(
        QString(), design::TextStyle::bodyLarge, design::TextTone::primary, summarySection, "item-summary-text", true);
    summary->addWidget(m_summaryText);
    // Makes one titled part of the summary: a heading over an empty rows widget, both handed back
    // through the reference parameters. The part needs a QVBoxLayout with the rows widget directly
    // in it, because renderSummary later swaps that widget for a newly filled one through this
    // layout.
    auto addList = [&](const char* name, int spacing, QLabel*& heading, QWidget*& rows) {
        auto* part = new QWidget(summarySection);
        part->setObjectName(QString::fromLatin1(name));
        auto* list = bareLayout<QVBoxLayout>(part, spacing);
        heading = textLabel(QString(), std::nullopt, design::TextTone::primary, part);
        list->addWidget(heading);
        rows = new QWidget(part);
        list->addWidget(rows);
        summary->addWidget(part);
        return part;
    };
    m_keyPoints = addList("item-key-points", 4, m_keyPointsHeading, m_keyPointRows);
    m_keyMoments = addList("item-key-moments", 8, m_keyMomentsHeading, m_keyMomentRows);
    m_topics = addList("item-topics", 8, m_topicsHeading, m_topicChips);
    auto* placeholder = new FilledBox(QColor(), 8, summarySection);
    m_placeholder = placeholder;
    m_placeholder->setObjectName(QStringLiteral("item-summary-placeholder"));
    auto* placeholderRow = new QHBoxLayout(m_placeholder);
    placeholderRow->setContentsMargins(design::space::m, design::space::m, design::space::m, design::space::m);
    placeholderRow->setSpacing(design::space::s);
    m_placeholderSpinner = makeInboxSpinner(m_placeholder);
    m_placeholderSpinner->setObjectName(QStringLiteral("item-summary-placeholder-spinner"));
    placeholderRow->addWidget(m_placeholderSpinner, 0, Qt::AlignVCenter);
    m_placeholderText = textLabel(QString(), design::TextStyle::callout, design::TextTone::primary, m_placeholder,
        "item-summary-placeholder-text");
    placeholderRow->addWidget(m_placeholderText, 1);
    summary->addWidget(m_placeholder);
    stack->addWidget(summarySection);
}

void ItemDetailView::buildMaterialSection(QWidget* column, QVBoxLayout* stack)
{
    // Original material.
    m_materialSection = new QWidget(column);
    m_materialSection->setObjectName(QStringLiteral("item-original-material-section"));
    // Kept as a member so that showMaterial can add the view for a long text below the rows later.
    m_materialLayout = bareLayout<QVBoxLayout>(m_materialSection, 12);
    m_materialHeading
        = textLabel(QString(), design::TextStyle::subheadline, design::TextTone::primary, m_materialSection);
    m_materialLayout->addWidget(m_materialHeading);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(design::space::xs);
    auto addRow = [&](const char* name) {
        MaterialRow row;
        row.row = new QWidget(m_materialSection);
        auto* line = bareLayout<QHBoxLayout>(row.row, 8);
        row.name = textLabel(QString(), design::TextStyle::captionStrong, design::TextTone::primary, row.row);
        // The same width for each name lines the values up in one column across the rows.
        row.name->setFixedWidth(86);
        row.name->setWordWrap(false);
        line->addWidget(row.name, 0, Qt::AlignTop);
        row.value = textLabel(QString(), design::TextStyle::callout, design::TextTone::primary, row.row, name, true);
        // Two callout lines and 2 points of slack, 34 at a line spacing of 16; a longer value is
        // cut off there.
        row.value->setMaximumHeight(QFontMetrics(design::callout()).lineSpacing() * 2 + 2);
        line->addWidget(row.value, 1);
        rows->addWidget(row.row);
        return row;
    };
    m_sourceRow = addRow("item-source-row");
    m_referenceRow = addRow("item-reference-row");
    m_urlRow = addRow("item-url-row");
    {
        // An address takes only the width it is given, ending in "…" in its
        // middle where it does not fit: a long one never widens the pane.
        auto* link = new ElidedLabel(QString(), std::nullopt, m_urlRow.row);
        link->setElideMode(Qt::ElideMiddle);
        design::setTextStyle(link, design::TextStyle::callout);
        // replaceWidget hands back the layout item of the old label, which the caller then owns,
        // hence the delete. The old label itself is still a child of the row, so it is deleted
        // separately, after its object name has been copied.
        delete m_urlRow.row->layout()->replaceWidget(m_urlRow.value, link);
        link->setObjectName(m_urlRow.value->objectName());
        delete m_urlRow.value;
        m_urlRow.value = link;
        m_urlLink = link;
    }
    // Connected only now, after the swap: a connection made to the first label would have gone
    // with it. The signal carries m_openedUrl, which render takes from the parsed address, not the
    // link string that the label passes.
    connect(m_urlRow.value, &QLabel::linkActivated, this, [this] {
        if (m_urlRow.value->textFormat() == Qt::RichText)
            Q_EMIT urlOpenRequested(m_openedUrl);
    });
    m_createdRow = addRow("item-created-row");
    m_materialLayout->addLayout(rows);
    // Shares its object name with the long-text view; showMaterial hides this label whenever that
    // view is in use.
    m_materialLabel = textLabel(
        QString(), design::TextStyle::bodyLarge, design::TextTone::primary, m_materialSection, "item-material-text");
    m_materialLayout->addWidget(m_materialLabel);
    stack->addWidget(m_materialSection);
}

// Brings every part of the page in line with m_inputs and the current language. It can run any
// number of times, so each optional part is both shown and hidden here, never just shown.
void ItemDetailView::render()
{
    const SupportedLanguage language = LanguageManager::shared().current();
    // setInputs compares this with the current language to tell whether the words on the page are
    // out of date.
    m_shownLanguage = language;
    const Item& item = m_inputs.item;
    const QPalette& palette = this->palette();
    const QColor primary = design::textPrimary(palette);
    const QColor accent = inboxAccentColor(palette);

    // Header.
    setShownText(m_kind, recordWord(item.kind));
    design::setTextTone(m_kind, design::TextTone::tertiary);
    //: Inbox item: help and accessible name of the button that deletes the material
    const QString deleteText = InboxTr::tr("Delete");
    // Without an icon the button carries the word itself, set on each pass so that it follows the
    // language.
    if (m_delete->icon().isNull())
        m_delete->setText(deleteText);
    m_delete->setToolTip(deleteText);
    m_delete->setAccessibleName(deleteText);
    //: Inbox item: title of a material that has none
    setShownText(m_title, item.title ? qs(*item.title) : InboxTr::tr("Untitled"));
    design::setTextTone(m_title, design::TextTone::primary);
    m_metadata->setFullText(metadataLine(item, language));
    design::setTextTone(m_metadata, design::TextTone::secondary);

    // The needs-input notice.
    m_notice->setVisible(showsNeedsInput(item));
    static_cast<FilledBox*>(m_notice)->setFill(withAlpha(accent, 0.10F));
    m_noticeMark->setPixmap(tintedInboxIcon(QStringLiteral("doc.badge.ellipsis"), accent, 16));
    setShownText(
        m_noticeText, InboxTr::tr("Couldn't read this automatically. Share the file again or paste the text."));
    design::setTextTone(m_noticeText, design::TextTone::secondary);

    // Summary.
    //: Inbox item: heading over the material's summary
    setShownText(m_summaryHeading, InboxTr::tr("Summary"));
    design::setTextTone(m_summaryHeading, design::TextTone::primary);
    const bool hasSummary = hasSummaryContent(item);
    m_audioRow->setVisible(hasSummary);
    m_placeholder->setVisible(!hasSummary);
    // renderSummary reads item.summary without a check, so it may run only when hasSummaryContent
    // was true.
    if (hasSummary)
        renderSummary();
    else {
        // The previous item may have had a summary, so everything renderSummary can show is hidden
        // here; the audio row was dealt with above.
        m_audioProgress->hide();
        m_audioFailure->hide();
        m_summaryText->hide();
        m_keyPoints->hide();
        m_keyMoments->hide();
        m_topics->hide();
        static_cast<FilledBox*>(m_placeholder)->setFill(withAlpha(primary, 0.05F));
        m_placeholderSpinner->setVisible(isOneOf(item.status, { "fetching", "summarizing" }));
        setShownText(m_placeholderText, summaryPlaceholderText(item));
        design::setTextTone(m_placeholderText, design::TextTone::secondary);
    }

    // Original material.
    setShownText(m_materialHeading, InboxTr::tr("Original Material"));
    design::setTextTone(m_materialHeading, design::TextTone::primary);
    // Fills one labelled row, or hides it when there is no value; the hidden label then keeps its
    // old text. Source and created date always pass a value, so those two rows stay visible.
    auto fillRow = [&](MaterialRow& row, const char* key, const std::optional<QString>& value) {
        row.row->setVisible(value.has_value());
        setShownText(row.name, inboxText(key));
        design::setTextTone(row.name, design::TextTone::tertiary);
        if (value)
            setShownText(row.value, *value);
        design::setTextTone(row.value, design::TextTone::secondary);
    };
    fillRow(m_sourceRow, QT_TRANSLATE_NOOP("Inbox", "Source"), recordWord(item.source));
    //: Inbox item: label of the material's reference (where it came from)
    fillRow(m_referenceRow, QT_TRANSLATE_NOOP("Inbox", "Reference"),
        item.sourceRef && !item.sourceRef->empty() ? std::optional<QString>(qs(*item.sourceRef)) : std::nullopt);
    const auto url = urlRow(item);
    //: Inbox item: label of the material's web address
    fillRow(m_urlRow, QT_TRANSLATE_NOOP("Inbox", "URL"), std::nullopt);
    // fillRow was given no value above, which set the row's name and tones but hid the row. Its
    // visibility and text are set here instead, because the elided label takes its text through
    // setFullText and may carry a link.
    m_urlRow.row->setVisible(url.has_value());
    if (url) {
        ElidedLabel* link = m_urlLink;
        link->setLink(url->opens ? std::optional<QUrl>(url->url) : std::nullopt);
        // An address that opens can be clicked; one that does not can at least be selected and
        // copied.
        link->setTextInteractionFlags(url->opens ? Qt::LinksAccessibleByMouse : Qt::TextSelectableByMouse);
        link->setFullText(url->text);
        // Emptied for an address that may not be opened, so that the target of an earlier item is
        // not left behind it.
        m_openedUrl = url->opens ? url->url : QUrl();
        link->setProperty("opensLink", url->opens);
    }
    //: Inbox item: label of the date the material was added
    fillRow(m_createdRow, QT_TRANSLATE_NOOP("Inbox", "Created"), readableServerDate(item.createdAt, language));
    showMaterial(materialText(item));
}

// Fills the summary section of an item that has summary content; render checks this beforehand.
// Any of the parts may still be missing, and each is hidden on its own.
void ItemDetailView::renderSummary()
{
    const Item& item = m_inputs.item;
    const QPalette& palette = this->palette();
    const QColor secondary = design::textSecondary(palette);
    const QColor primary = design::textPrimary(palette);
    const QColor accent = inboxAccentColor(palette);

    renderSummaryAudio(item);
    const ItemSummary& content = *item.summary;
    const QString text = qs(content.summary.value_or(std::string())).trimmed();
    // The text can be blank here when only points, moments or topics gave the summary its content.
    m_summaryText->setVisible(!text.isEmpty());
    setShownText(m_summaryText, text);
    design::setTextTone(m_summaryText, design::TextTone::primary);

    // The lists are made anew only when what they show changed.
    auto rowsOf = [](QWidget*& rows) {
        // Puts an empty widget in the place of the old one, so the rows stay below their heading,
        // and deletes the old one with all its children. As the parameter is a reference, the
        // member points to the new widget afterwards.
        QWidget* parent = rows->parentWidget();
        auto* layout = qobject_cast<QVBoxLayout*>(parent->layout());
        auto* fresh = new QWidget(parent);
        delete layout->replaceWidget(rows, fresh);
        delete rows;
        rows = fresh;
        return fresh;
    };
    auto heading = [&](QLabel* label, const char* key) {
        setShownText(label, inboxText(key));
        design::setTextTone(label, design::TextTone::primary);
    };

    const bool hasPoints = content.keyPoints && !content.keyPoints->empty();
    m_keyPoints->setVisible(hasPoints);
    heading(m_keyPointsHeading, QT_TRANSLATE_NOOP("Inbox", "Key points"));
    QStringList points;
    if (hasPoints)
        for (const std::string& point : *content.keyPoints)
            points.push_back(qs(point));
    const QStringList pointsKey = points << accent.name() << primary.name();
    // The colours are part of the key because the bullets are painted in a fixed colour: with the
    // points A and B the key is A, B, accent, primary, and a new accent rebuilds the list. With no
    // points the key is left alone, as the hidden rows still match it and can be shown again.
    if (hasPoints && pointsKey != m_shownKeyPoints) {
        m_shownKeyPoints = pointsKey;
        QWidget* rows = rowsOf(m_keyPointRows);
        auto* list = bareLayout<QVBoxLayout>(rows, 4);
        for (const std::string& point : *content.keyPoints) {
            auto* row = new QHBoxLayout;
            row->setSpacing(design::space::s);
            // A radius of half the 5-point side makes the box a round dot.
            auto* bullet = new FilledBox(accent, 2.5, rows);
            bullet->setFixedSize(5, 5);
            row->addWidget(bullet, 0, Qt::AlignTop);
            row->addWidget(
                textLabel(qs(point), design::TextStyle::callout, design::TextTone::primary, rows, nullptr, true), 1);
            list->addLayout(row);
        }
    }

    const bool hasMoments = content.keyMoments && !content.keyMoments->empty();
    m_keyMoments->setVisible(hasMoments);
    heading(m_keyMomentsHeading, QT_TRANSLATE_NOOP("Inbox", "Key moments"));
    QStringList moments;
    // Each moment adds exactly three entries, with a dash for a missing timestamp, so that fields
    // of neighbouring moments cannot run together into an equal key.
    if (hasMoments)
        for (const KeyMoment& moment : *content.keyMoments)
            moments << (moment.timestamp ? qs(*moment.timestamp) : QStringLiteral("—")) << qs(moment.moment)
                    << qs(moment.whyItMatters);
    const QStringList momentsKey = moments << accent.name() << primary.name() << secondary.name();
    if (hasMoments && momentsKey != m_shownKeyMoments) {
        m_shownKeyMoments = momentsKey;
        QWidget* rows = rowsOf(m_keyMomentRows);
        auto* list = bareLayout<QVBoxLayout>(rows, 8);
        for (const KeyMoment& moment : *content.keyMoments) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, design::space::xxs, 0, design::space::xxs);
            row->setSpacing(design::space::s);
            QLabel* stamp = textLabel(moment.timestamp ? qs(*moment.timestamp) : QStringLiteral("—"),
                design::TextStyle::mono, design::TextTone::accent, rows, "item-key-moment-timestamp");
            // A fixed width lets the texts of all moments start at the same place, whatever the
            // length of the timestamp.
            stamp->setFixedWidth(56);
            stamp->setWordWrap(false);
            row->addWidget(stamp, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(design::space::xxs);
            texts->addWidget(
                textLabel(qs(moment.moment), design::TextStyle::calloutStrong, design::TextTone::primary, rows));
            texts->addWidget(textLabel(
                qs(moment.whyItMatters), design::TextStyle::captionStrong, design::TextTone::secondary, rows));
            row->addLayout(texts, 1);
            list->addLayout(row);
        }
    }

    const bool hasTopics = content.topics && !content.topics->empty();
    m_topics->setVisible(hasTopics);
    //: Inbox item: heading over the material's topics
    heading(m_topicsHeading, QT_TRANSLATE_NOOP("Inbox", "Topics"));
    QStringList topics;
    if (hasTopics)
        for (const std::string& topic : *content.topics)
            topics.push_back(qs(topic));
    const QStringList topicsKey = topics << primary.name() << secondary.name();
    // The chips are painted in a wash of the primary colour, so a change of palette has to rebuild
    // them as well as a change of topics.
    if (hasTopics && topicsKey != m_shownTopics) {
        m_shownTopics = topicsKey;
        QWidget* chips = rowsOf(m_topicChips);
        auto* grid = new QGridLayout(chips);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(design::space::sm);
        grid->setVerticalSpacing(design::space::sm);
        const int columns = 4;
        int index = 0;
        for (const std::string& topic : *content.topics) {
            auto* chip = new FilledBox(withAlpha(primary, 0.05F), 10, chips);
            chip->setObjectName(QStringLiteral("item-topic-chip"));
            auto* chipLayout = new QHBoxLayout(chip);
            chipLayout->setContentsMargins(design::space::s, design::space::xs, design::space::s, design::space::xs);
            QLabel* label = textLabel(qs(topic), design::TextStyle::captionStrong, design::TextTone::secondary, chip);
            label->setWordWrap(false);
            chipLayout->addWidget(label);
            chip->setMinimumWidth(96);
            // Chips fill the grid row by row: the sixth topic has index 5 and lands in row 1,
            // column 1, both counted from 0.
            grid->addWidget(chip, index / columns, index % columns, Qt::AlignLeft);
            ++index;
        }
        // The chips use columns 0 to 3; the empty column 4 takes up all spare width, which keeps
        // them together at the left.
        grid->setColumnStretch(columns, 1);
    }
}

void ItemDetailView::renderSummaryAudio(const Item& item)
{
    const AudioControls audio = audioControls(
        item, m_inputs.isGeneratingSummaryAudio, m_inputs.isDownloadingSummaryAudio, m_inputs.isPlayingSummaryAudio);
    // The title is escaped so that an ampersand in a translation is shown as such and does not
    // become a keyboard shortcut; the accessible name below takes it unescaped.
    m_audioButton->setFittedText(design::escapeMnemonic(audio.title));
    // More than a label for lookups: the button's click handler reads this name to choose between
    // playing and generating.
    m_audioButton->setObjectName(audio.isPlayButton ? QStringLiteral("item-summary-audio-play-button")
                                                    : QStringLiteral("item-summary-audio-create-button"));
    // The last symbol is kept as a property of the button, so the icon is loaded again only when
    // it differs. On the first pass the property is not there and reads as empty, so the icon is
    // set.
    if (m_audioButton->property("symbol").toString() != audio.symbol) {
        m_audioButton->setIcon(inboxIcon(audio.symbol));
        m_audioButton->setProperty("symbol", audio.symbol);
    }
    m_audioButton->setAccessibleName(audio.title);
    m_audioButton->setEnabled(audio.enabled);
    m_audioStatus->setVisible(audio.statusText.has_value());
    setShownText(m_audioStatus, audio.statusText.value_or(QString()));
    design::setTextTone(m_audioStatus, design::TextTone::secondary);
    m_audioProgress->setVisible(audio.below == AudioControls::Below::progress);
    m_audioFailure->setVisible(audio.below == AudioControls::Below::failure);
    // Only the line that is visible gets its text; the hidden one keeps what it last showed until
    // its turn comes.
    if (audio.below == AudioControls::Below::progress) {
        setShownText(m_audioProgressText, audio.belowText);
        design::setTextTone(m_audioProgressText, design::TextTone::secondary);
    } else if (audio.below == AudioControls::Below::failure) {
        setShownText(m_audioFailure, audio.belowText);
    }
}

} // namespace vell

#include "moc_ItemDetailView.cpp"
