#include "Shell/TrayCommandRow.h"

#include "Design/ContentButton.h"
#include "Design/DesignSystem.h"
#include "Recording/RecordingViewText.h"
#include "Shell/AppCommands.h"
#include "UI/PlainLabel.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>

namespace vell {

namespace {

constexpr int kTrayRowSymbolSize = 16;

// Runs `onResize` each time the watched row takes a new size.
class TrayRowResizeFilter final : public QObject {
public:
    TrayRowResizeFilter(QObject* parent, std::function<void()> onResize)
        : QObject(parent)
        , m_onResize(std::move(onResize))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

QLabel* trayRowLabel(const QString& name, design::TextStyle style, QWidget* parent)
{
    QLabel* label = ui::plainLabel(QString(), parent, name);
    design::setTextStyle(label, style);
    return label;
}

} // namespace

QLabel* makeTraySymbol(const QString& name, design::TextStyle beside, int size, QWidget* parent)
{
    QLabel* symbol = trayRowLabel(name, beside, parent);
    // In the middle of the first line of the text beside it.
    symbol->setFixedSize(size, std::max(size, QFontMetrics(design::textStyleFont(beside)).height()));
    symbol->setAlignment(Qt::AlignCenter);
    design::setTextTone(symbol, design::TextTone::secondary);
    return symbol;
}

QString trayKeyText(const QAction* action)
{
    return action->shortcut().toString(QKeySequence::NativeText);
}

ContentButton* makeTrayCommandRow(QAction* action, const QString& name, QWidget* parent,
    std::function<void()> beforeTrigger, const QString& redSymbol)
{
    auto* row = new ContentButton(parent);
    row->setObjectName(name);
    // As tall as its wrapped title needs (a push button keeps one height).
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* line = new QGridLayout(row);
    line->setContentsMargins(design::space::l, design::space::sm, design::space::l, design::space::sm);
    line->setHorizontalSpacing(design::space::sm);
    line->setVerticalSpacing(0);
    line->setColumnStretch(1, 1);
    QLabel* symbol = makeTraySymbol(name + QStringLiteral("-symbol"), design::TextStyle::body, kTrayRowSymbolSize, row);
    line->addWidget(symbol, 0, 0, 2, 1, Qt::AlignTop);
    // The title wraps at words where it does not fit beside the key, never
    // cut inside a word.
    auto* title = trayRowLabel(name + QStringLiteral("-title"), design::TextStyle::body, row);
    title->setWordWrap(true);
    line->addWidget(title, 0, 1);
    auto* key = trayRowLabel(name + QStringLiteral("-key"), design::TextStyle::caption, row);
    design::setTextTone(key, design::TextTone::tertiary);
    // On the title's first line, however many lines the title takes.
    key->setFixedHeight(QFontMetrics(design::textStyleFont(design::TextStyle::body)).height());
    key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(key, 0, 2, Qt::AlignTop);
    // Where a word of the title is wider than the room the key leaves
    // beside it, the key goes under the title, at the row's trailing edge,
    // and the title has the whole line.
    auto place = [row, line, symbol, title, key] {
        const QMargins margins = line->contentsMargins();
        const int columns = row->contentsRect().width() - margins.left() - margins.right()
            - (symbol->isVisibleTo(row) ? symbol->width() + line->horizontalSpacing() : 0);
        const int besideKey = columns - key->sizeHint().width() - line->horizontalSpacing();
        const bool under = !key->isHidden() && title->minimumSizeHint().width() > besideKey;
        int index = line->indexOf(key);
        int at = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        line->getItemPosition(index, &at, &column, &rowSpan, &columnSpan);
        if (under == (at == 1))
            return;
        line->removeWidget(key);
        if (under)
            line->addWidget(key, 1, 1, 1, 2, Qt::AlignTop | Qt::AlignRight);
        else
            line->addWidget(key, 0, 2, Qt::AlignTop);
    };
    row->installEventFilter(new TrayRowResizeFilter(row, place));

    auto follow = [action, row, symbol, title, key, redSymbol, place] {
        const QString symbolName = AppCommands::panelSymbol(action);
        const bool red = !redSymbol.isEmpty() && symbolName == redSymbol;
        symbol->setVisible(!symbolName.isEmpty());
        if (symbol->property("symbol").toString() != symbolName || symbol->property("red").toBool() != red) {
            symbol->setProperty("red", red);
            design::setTextTone(symbol, red ? design::TextTone::destructive : design::TextTone::secondary);
            recordingview::setSymbol(symbol, symbolName, kTrayRowSymbolSize);
        }
        const QString text = AppCommands::panelTitle(action);
        title->setText(text);
        key->setText(trayKeyText(action));
        key->setVisible(!key->text().isEmpty());
        row->setEnabled(action->isEnabled());
        row->setVisible(AppCommands::shownInPanel(action));
        row->setAccessibleName(text);
        place();
    };
    QObject::connect(action, &QAction::changed, row, follow);
    QObject::connect(row, &ContentButton::clicked, row, [action, beforeTrigger = std::move(beforeTrigger)] {
        if (beforeTrigger)
            beforeTrigger();
        action->trigger();
    });
    follow();
    return row;
}

} // namespace vell
