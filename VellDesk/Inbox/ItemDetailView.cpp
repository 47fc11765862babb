#include "Inbox/ItemDetailView.h"

#include "Design/DesignSystem.h"
#include "Design/ElidedLabel.h"
#include "Design/RecordWords.h"
#include "Design/VellComponents.h"
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxWidgets.h"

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
    return a.isGeneratingSummaryAudio == b.isGeneratingSummaryAudio
        && a.isDownloadingSummaryAudio == b.isDownloadingSummaryAudio
        && a.isPlayingSummaryAudio == b.isPlayingSummaryAudio && json::encode(a.item) == json::encode(b.item);
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QFont medium13()
{
    QFont font = design::callout();
    font.setWeight(QFont::Medium);
    return font;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
    const char* objectName = nullptr, bool selectable = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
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
        setUndoRedoEnabled(false);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        appendPart();
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (m_shown < m_text.size()
                && value >= verticalScrollBar()->maximum() - 2 * verticalScrollBar()->pageStep())
                appendPart();
        });
    }

    const QString& text() const { return m_text; }

private:
    void appendPart()
    {
        qsizetype end = std::min(m_text.size(), m_shown + ItemDetailView::kLongTextPartCharacters);
        if (end < m_text.size()) {
            // At a line break near the end of the part, else never inside a
            // surrogate pair.
            const qsizetype newline = m_text.lastIndexOf(QLatin1Char('\n'), end - 1);
            if (newline > m_shown && end - newline < 4096)
                end = newline + 1;
            else if (m_text.at(end - 1).isHighSurrogate())
                --end;
        }
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_text.mid(m_shown, end - m_shown));
        m_shown = end;
    }

    QString m_text;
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

} // namespace

ItemDetailView::ItemDetailView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("item-detail-root"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    rebuild();
}

void ItemDetailView::setInputs(Inputs inputs)
{
    if (sameInputs(inputs, m_inputs) && m_builtLanguage == LanguageManager::shared().current())
        return;
    m_inputs = std::move(inputs);
    rebuild();
}

QWidget* ItemDetailView::longTextView(const QString& text, QWidget* parent)
{
    if (m_longText && m_longTextShown == text) {
        // Moved out of the page it was on before that page goes.
        m_longText->setParent(parent);
        return m_longText;
    }
    auto* view = new PartedTextView(text, parent);
    view->setObjectName(QStringLiteral("item-material-text"));
    view->setFont(design::bodyLarge());
    view->setFixedHeight(QFontMetrics(design::bodyLarge()).lineSpacing() * 24 + 8);
    m_longText = view;
    m_longTextShown = text;
    return view;
}

void ItemDetailView::retranslate()
{
    rebuild();
}

void ItemDetailView::rebuild()
{
    m_builtLanguage = LanguageManager::shared().current();
    const int scrolled = m_scroll->verticalScrollBar()->value();
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(buildContent());
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

bool ItemDetailView::hasSummaryContent(const Item& item)
{
    if (!item.summary)
        return false;
    const ItemSummary& summary = *item.summary;
    return !qs(summary.summary.value_or(std::string())).trimmed().isEmpty()
        || (summary.keyPoints && !summary.keyPoints->empty()) || (summary.keyMoments && !summary.keyMoments->empty())
        || (summary.topics && !summary.topics->empty());
}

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
    const std::string date = item.occurredAt ? *item.occurredAt : item.createdAt;
    for (const std::string* text : { &item.source, &item.status, &date }) {
        if (qs(*text).trimmed().isEmpty())
            continue;
        pieces.push_back(text == &date ? readableServerDate(*text, language) : recordWord(*text, language));
    }
    return pieces.join(QStringLiteral(" / "));
}

QString ItemDetailView::summaryPlaceholderText(const Item& item, SupportedLanguage language)
{
    if (item.status == "fetching")
        return inboxText(QT_TRANSLATE_NOOP("Inbox", "Reading the source material..."), language);
    if (item.status == "summarizing")
        return inboxText(QT_TRANSLATE_NOOP("Inbox", "Building the summary..."), language);
    return inboxText(QT_TRANSLATE_NOOP("Inbox", "No summary yet."), language);
}

bool ItemDetailView::showsNeedsInput(const Item& item)
{
    return item.state == "needs_input" && (!item.summary || !item.summary->summary);
}

ItemDetailView::AudioControls ItemDetailView::audioControls(
    const Item& item, bool generating, bool downloading, bool playing, SupportedLanguage language)
{
    AudioControls controls;
    const std::optional<SummaryAudioState>& audio = item.summaryAudio;
    const std::string status = audio ? audio->status : std::string();
    const bool jobRunning = audio && isOneOf(status, { "queued", "running" });
    if (audio && status == "succeeded") {
        controls.isPlayButton = true;
        controls.title = inboxText(downloading
                ? QT_TRANSLATE_NOOP("Inbox", "Loading Audio")
                : (playing ? QT_TRANSLATE_NOOP("Inbox", "Stop Audio") : QT_TRANSLATE_NOOP("Inbox", "Play Audio")),
            language);
        controls.symbol = playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
        controls.enabled = !downloading;
        controls.statusText = inboxText(
            downloading ? QT_TRANSLATE_NOOP("Inbox", "Loading audio...") : QT_TRANSLATE_NOOP("Inbox", "Audio ready"),
            language);
    } else {
        const char* key = QT_TRANSLATE_NOOP("Inbox", "Create Audio");
        if (generating)
            key = QT_TRANSLATE_NOOP("Inbox", "Creating Audio");
        else if (!audio)
            key = QT_TRANSLATE_NOOP("Inbox", "Create Audio");
        else if (jobRunning)
            key = QT_TRANSLATE_NOOP("Inbox", "Creating Audio");
        else if (status == "failed")
            key = QT_TRANSLATE_NOOP("Inbox", "Try Audio Again");
        controls.title = inboxText(key, language);
        controls.symbol = audio && status == "failed" ? QStringLiteral("arrow.clockwise") : QStringLiteral("waveform");
        controls.enabled = !generating;
    }
    if (generating || jobRunning) {
        controls.below = AudioControls::Below::progress;
        controls.belowText
            = audio ? qs(audio->message) : inboxText(QT_TRANSLATE_NOOP("Inbox", "Creating summary audio..."), language);
    } else if (audio && status == "failed") {
        controls.below = AudioControls::Below::failure;
        controls.belowText = audio->errorMessage
            ? qs(*audio->errorMessage)
            : inboxText(QT_TRANSLATE_NOOP("Inbox", "Summary audio generation failed."), language);
    }
    return controls;
}

std::optional<ItemDetailView::UrlRow> ItemDetailView::urlRow(const Item& item)
{
    if (!item.url)
        return std::nullopt;
    const QString text = qs(*item.url);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    return UrlRow { text, url, web };
}

QWidget* ItemDetailView::buildContent()
{
    const SupportedLanguage language = LanguageManager::shared().current();
    const Item& item = m_inputs.item;
    const QPalette& palette = this->palette();
    const QColor secondary = design::textSecondary(palette);
    const QColor tertiary = design::textTertiary(palette);
    const QColor primary = design::textPrimary(palette);
    const QColor accent = inboxAccentColor(palette);

    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(860);
    pageLayout->addWidget(column, 1, Qt::AlignTop | Qt::AlignLeft);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(
        textLabel(recordWord(item.kind, language), design::captionStrong(), tertiary, column, "item-detail-kind"));
    kindRow->addStretch(1);
    auto* deleteButton = new QToolButton(column);
    deleteButton->setObjectName(QStringLiteral("item-detail-delete"));
    deleteButton->setAutoRaise(true);
    deleteButton->setIcon(inboxIcon(QStringLiteral("trash")));
    if (deleteButton->icon().isNull())
        deleteButton->setText(inboxText(QT_TRANSLATE_NOOP("Inbox", "Delete"), language));
    deleteButton->setToolTip(inboxText(QT_TRANSLATE_NOOP("Inbox", "Delete"), language));
    deleteButton->setAccessibleName(inboxText(QT_TRANSLATE_NOOP("Inbox", "Delete"), language));
    connect(deleteButton, &QToolButton::clicked, this, &ItemDetailView::deleteRequested);
    kindRow->addWidget(deleteButton);
    header->addLayout(kindRow);
    const QString title = item.title ? qs(*item.title) : inboxText(QT_TRANSLATE_NOOP("Inbox", "Untitled"), language);
    header->addWidget(textLabel(title, design::title2(), primary, column, "item-detail-title", true));
    QLabel* metadata
        = textLabel(metadataLine(item, language), design::callout(), secondary, column, "item-detail-metadata");
    metadata->setMaximumHeight(QFontMetrics(design::callout()).lineSpacing() * 2 + 2);
    header->addWidget(metadata);
    stack->addLayout(header);

    // The needs-input notice.
    if (showsNeedsInput(item)) {
        auto* notice = new FilledBox(withAlpha(accent, 0.10F), 8, column);
        notice->setObjectName(QStringLiteral("item-needs-input-notice"));
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto* mark = new QLabel(notice);
        mark->setPixmap(tintedInboxIcon(QStringLiteral("doc.badge.ellipsis"), accent, 16));
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(
            textLabel(inboxText(QT_TRANSLATE_NOOP("Inbox",
                                    "Couldn't read this automatically. Share the file again or paste the text."),
                          language),
                design::callout(), secondary, notice),
            1);
        stack->addWidget(notice);
    }

    // Summary.
    auto* summarySection = new QWidget(column);
    summarySection->setObjectName(QStringLiteral("item-summary-section"));
    auto* summary = new QVBoxLayout(summarySection);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(12);
    summary->addWidget(textLabel(
        inboxText(QT_TRANSLATE_NOOP("Inbox", "Summary"), language), design::subheadline(), primary, summarySection));
    if (hasSummaryContent(item)) {
        const AudioControls audio = audioControls(item, m_inputs.isGeneratingSummaryAudio,
            m_inputs.isDownloadingSummaryAudio, m_inputs.isPlayingSummaryAudio, language);
        auto* audioRow = new QHBoxLayout;
        audioRow->setSpacing(8);
        auto* button = new VellGhostButton(design::escapeMnemonic(audio.title), summarySection);
        button->setObjectName(audio.isPlayButton ? QStringLiteral("item-summary-audio-play-button")
                                                 : QStringLiteral("item-summary-audio-create-button"));
        button->setIcon(inboxIcon(audio.symbol));
        button->setProperty("symbol", audio.symbol);
        button->setAccessibleName(audio.title);
        button->setEnabled(audio.enabled);
        const bool isPlay = audio.isPlayButton;
        connect(button, &QPushButton::clicked, this,
            isPlay ? &ItemDetailView::playSummaryAudioRequested : &ItemDetailView::generateSummaryAudioRequested);
        audioRow->addWidget(button);
        if (audio.statusText) {
            audioRow->addWidget(textLabel(
                *audio.statusText, design::callout(), secondary, summarySection, "item-summary-audio-status"));
        }
        audioRow->addStretch(1);
        summary->addLayout(audioRow);
        if (audio.below == AudioControls::Below::progress) {
            auto* box = new FilledBox(withAlpha(design::red(), 0.10F), 8, summarySection);
            box->setObjectName(QStringLiteral("item-summary-audio-progress"));
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(12, 8, 12, 8);
            row->setSpacing(8);
            row->addWidget(makeInboxSpinner(box), 0, Qt::AlignVCenter);
            row->addWidget(
                textLabel(audio.belowText, design::callout(), secondary, box, "item-summary-audio-progress-text"), 1);
            summary->addWidget(box);
        } else if (audio.below == AudioControls::Below::failure) {
            summary->addWidget(textLabel(
                audio.belowText, design::caption(), design::red(), summarySection, "item-summary-audio-failure"));
        }
        const ItemSummary& content = *item.summary;
        const QString text = qs(content.summary.value_or(std::string())).trimmed();
        if (!text.isEmpty())
            summary->addWidget(
                textLabel(text, design::bodyLarge(), primary, summarySection, "item-summary-text", true));
        if (content.keyPoints && !content.keyPoints->empty()) {
            auto* points = new QWidget(summarySection);
            points->setObjectName(QStringLiteral("item-key-points"));
            auto* list = new QVBoxLayout(points);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(4);
            list->addWidget(
                textLabel(inboxText(QT_TRANSLATE_NOOP("Inbox", "Key points"), language), font(), primary, points));
            for (const std::string& point : *content.keyPoints) {
                auto* row = new QHBoxLayout;
                row->setSpacing(8);
                auto* bullet = new FilledBox(accent, 2.5, points);
                bullet->setFixedSize(5, 5);
                row->addWidget(bullet, 0, Qt::AlignTop);
                row->addWidget(textLabel(qs(point), design::callout(), primary, points, nullptr, true), 1);
                list->addLayout(row);
            }
            summary->addWidget(points);
        }
        if (content.keyMoments && !content.keyMoments->empty()) {
            auto* moments = new QWidget(summarySection);
            moments->setObjectName(QStringLiteral("item-key-moments"));
            auto* list = new QVBoxLayout(moments);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(8);
            list->addWidget(
                textLabel(inboxText(QT_TRANSLATE_NOOP("Inbox", "Key moments"), language), font(), primary, moments));
            for (const KeyMoment& moment : *content.keyMoments) {
                auto* row = new QHBoxLayout;
                row->setContentsMargins(0, 2, 0, 2);
                row->setSpacing(8);
                QLabel* stamp = textLabel(moment.timestamp ? qs(*moment.timestamp) : QStringLiteral("—"),
                    design::mono(), accent, moments, "item-key-moment-timestamp");
                stamp->setFixedWidth(56);
                stamp->setWordWrap(false);
                row->addWidget(stamp, 0, Qt::AlignTop);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(textLabel(qs(moment.moment), medium13(), primary, moments));
                texts->addWidget(textLabel(qs(moment.whyItMatters), design::captionStrong(), secondary, moments));
                row->addLayout(texts, 1);
                list->addLayout(row);
            }
            summary->addWidget(moments);
        }
        if (content.topics && !content.topics->empty()) {
            auto* topics = new QWidget(summarySection);
            topics->setObjectName(QStringLiteral("item-topics"));
            auto* list = new QVBoxLayout(topics);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(8);
            list->addWidget(
                textLabel(inboxText(QT_TRANSLATE_NOOP("Inbox", "Topics"), language), font(), primary, topics));
            auto* grid = new QGridLayout;
            grid->setHorizontalSpacing(6);
            grid->setVerticalSpacing(6);
            const int columns = 4;
            int index = 0;
            for (const std::string& topic : *content.topics) {
                auto* chip = new FilledBox(withAlpha(primary, 0.05F), 10, topics);
                chip->setObjectName(QStringLiteral("item-topic-chip"));
                auto* chipLayout = new QHBoxLayout(chip);
                chipLayout->setContentsMargins(8, 4, 8, 4);
                QLabel* label = textLabel(qs(topic), design::captionStrong(), secondary, chip);
                label->setWordWrap(false);
                chipLayout->addWidget(label);
                chip->setMinimumWidth(96);
                grid->addWidget(chip, index / columns, index % columns, Qt::AlignLeft);
                ++index;
            }
            grid->setColumnStretch(columns, 1);
            list->addLayout(grid);
            summary->addWidget(topics);
        }
    } else {
        auto* placeholder = new FilledBox(withAlpha(primary, 0.05F), 8, summarySection);
        placeholder->setObjectName(QStringLiteral("item-summary-placeholder"));
        auto* row = new QHBoxLayout(placeholder);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        if (isOneOf(item.status, { "fetching", "summarizing" })) {
            QProgressBar* spinner = makeInboxSpinner(placeholder);
            spinner->setObjectName(QStringLiteral("item-summary-placeholder-spinner"));
            row->addWidget(spinner, 0, Qt::AlignVCenter);
        }
        row->addWidget(textLabel(summaryPlaceholderText(item, language), design::callout(), secondary, placeholder,
                           "item-summary-placeholder-text"),
            1);
        summary->addWidget(placeholder);
    }
    stack->addWidget(summarySection);

    // Original material.
    auto* materialSection = new QWidget(column);
    materialSection->setObjectName(QStringLiteral("item-original-material-section"));
    auto* material = new QVBoxLayout(materialSection);
    material->setContentsMargins(0, 0, 0, 0);
    material->setSpacing(12);
    material->addWidget(textLabel(inboxText(QT_TRANSLATE_NOOP("Inbox", "Original Material"), language),
        design::subheadline(), primary, materialSection));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    auto addRow = [&](const char* key, QWidget* value, const char* name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* label = textLabel(inboxText(key, language), design::captionStrong(), tertiary, materialSection);
        label->setFixedWidth(86);
        label->setWordWrap(false);
        row->addWidget(label, 0, Qt::AlignTop);
        value->setObjectName(QString::fromLatin1(name));
        row->addWidget(value, 1);
        rows->addLayout(row);
    };
    auto valueLabel = [&](const QString& text) {
        QLabel* label = textLabel(text, design::callout(), secondary, materialSection, nullptr, true);
        label->setMaximumHeight(QFontMetrics(design::callout()).lineSpacing() * 2 + 2);
        return label;
    };
    addRow(QT_TRANSLATE_NOOP("Inbox", "Source"), valueLabel(recordWord(item.source, language)), "item-source-row");
    if (item.sourceRef && !item.sourceRef->empty())
        addRow(QT_TRANSLATE_NOOP("Inbox", "Reference"), valueLabel(qs(*item.sourceRef)), "item-reference-row");
    if (const auto url = urlRow(item)) {
        auto* link
            = new ElidedLabel(url->text, url->opens ? std::optional<QUrl>(url->url) : std::nullopt, materialSection);
        link->setElideMode(Qt::ElideMiddle);
        link->setFont(design::callout());
        link->setProperty("opensLink", url->opens);
        if (url->opens) {
            const QUrl target = url->url;
            connect(link, &QLabel::linkActivated, this, [this, target] { Q_EMIT urlOpenRequested(target); });
        } else {
            QPalette shown = link->palette();
            shown.setColor(QPalette::WindowText, secondary);
            link->setPalette(shown);
        }
        addRow(QT_TRANSLATE_NOOP("Inbox", "URL"), link, "item-url-row");
    }
    addRow(QT_TRANSLATE_NOOP("Inbox", "Created"), valueLabel(readableServerDate(item.createdAt, language)),
        "item-created-row");
    material->addLayout(rows);
    if (const auto text = materialText(item); text && text->size() > kLongTextCharacters) {
        QWidget* body = longTextView(*text, materialSection);
        QPalette textPalette = body->palette();
        textPalette.setColor(QPalette::Text, primary);
        textPalette.setColor(QPalette::Base, Qt::transparent);
        body->setPalette(textPalette);
        material->addWidget(body);
    } else if (text) {
        QLabel* body = textLabel(*text, design::bodyLarge(), primary, materialSection, "item-material-text", true);
        body->setContentsMargins(0, 4, 0, 0);
        material->addWidget(body);
    } else {
        material->addWidget(textLabel(
            inboxText(QT_TRANSLATE_NOOP("Inbox", "Original text is not available in this item yet."), language),
            design::callout(), secondary, materialSection, "item-material-text"));
    }
    stack->addWidget(materialSection);
    stack->addStretch(1);
    return page;
}

} // namespace vell
