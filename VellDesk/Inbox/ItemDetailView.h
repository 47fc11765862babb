#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Models/Item.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace vell {

// One inbox item as a scrolling page: header with kind, title, metadata and
// delete; the needs-input notice; the summary with its spoken-summary
// controls, key points, key moments and topics (or a placeholder); and the
// original material. It keeps no state and calls no service: the panel hands
// in the item and flags and runs the actions the view asks for. Texts from the service
// show as plain text, the dates as the service sent them.
class ItemDetailView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        Item item;
        bool isGeneratingSummaryAudio = false;
        bool isDownloadingSummaryAudio = false;
        bool isPlayingSummaryAudio = false;
    };

    // What the summary-audio controls show for an item and the three flags.
    struct AudioControls {
        enum class Below { nothing, progress, failure };
        bool isPlayButton = false;
        QString title;
        QString symbol;
        bool enabled = true;
        std::optional<QString> statusText;
        Below below = Below::nothing;
        QString belowText;
        bool operator==(const AudioControls&) const = default;
    };

    // Material longer than this shows in a scrolling text view of its own,
    // filled in parts as it is scrolled, instead of one wrapped label.
    static constexpr qsizetype kLongTextCharacters = 4000;
    static constexpr qsizetype kLongTextPartCharacters = 64 * 1024;

    explicit ItemDetailView(Inputs inputs, QWidget* parent = nullptr);

    // Rebuilds only when something changed, and keeps a long text's view
    // while the text stays the same.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    void retranslate();

    static bool hasSummaryContent(const Item& item);
    static std::optional<QString> materialText(const Item& item);
    static QString metadataLine(const Item& item, SupportedLanguage language);
    static QString summaryPlaceholderText(const Item& item, SupportedLanguage language);
    static bool showsNeedsInput(const Item& item);
    static AudioControls audioControls(
        const Item& item, bool generating, bool downloading, bool playing, SupportedLanguage language);
    // The item's url when it parses as a URL; `opens` tells whether it is a
    // web link (http or https, any letter case) that the row may open.
    struct UrlRow {
        QString text;
        QUrl url;
        bool opens = false;
    };
    static std::optional<UrlRow> urlRow(const Item& item);

Q_SIGNALS:
    void deleteRequested();
    void generateSummaryAudioRequested();
    void playSummaryAudioRequested();
    // A web link of the item (http and https only) was activated.
    void urlOpenRequested(const QUrl& url);

private:
    void rebuild();
    QWidget* buildContent();
    QWidget* longTextView(const QString& text, QWidget* parent);

    Inputs m_inputs;
    QScrollArea* m_scroll = nullptr;
    std::optional<SupportedLanguage> m_builtLanguage;
    QPointer<QWidget> m_longText;
    QString m_longTextShown;
};

} // namespace vell
