/*
 * Turns a palette and an accent choice into the one style sheet text for the application's
 * widgets. styleTokens() works out a text for each token name, and appStyleSheet() copies the
 * template with those texts in place of the "@" names, adds a rule for each text style and passes
 * the whole through compacted(). Nothing is kept between calls: the colours and font measurements
 * are fixed into the returned text, so a new palette, accent or font shows only once the sheet is
 * built again. A new token needs both its "@name" in the template and an entry of the same
 * spelling in styleTokens().
 */
#include "Shell/AppStyleSheet.h"

#include <QFontMetrics>
#include <QHash>
#include <QPalette>
#include <algorithm>

namespace vell::design {

namespace {

// Every look the application's widgets take, written with "@token" for the
// design's colours and lengths. Rules select on object names (the
// accessibility identifiers) and on the dynamic properties widgets publish;
// a rule further down wins over an equally specific one above it.
constexpr const char* kSheetTemplate = R"css(
/* Controls take the type of the rows they stand in (the style gives them one
   height from it); a control that names a text style takes that one. */
QPushButton, QToolButton, QComboBox, QLineEdit, QAbstractSpinBox, QCheckBox, QRadioButton { @controlFont }
/* Under any style sheet a frameless field loses the 2 px above and below its
   text that the style gives it: given back, it keeps its height. */
QLineEdit[frame="false"] { padding-top: 2px; padding-bottom: 2px; }
/* A frameless search field that has the focus says so with a line of the accent below its text, in room it keeps for it. */
QLineEdit#history-search-field:focus, QLineEdit#dictionary-search-field:focus { padding-bottom: 0; border-bottom: 2px solid @accent; }
/* Every question and alert is one kind of dialog: the question in the
   headline's type above its detail in the body's, beside its buttons. */
QMessageBox QLabel#qt_msgbox_label { @headlineFont }
QMessageBox QLabel#qt_msgbox_informativelabel { @bodyFont }
/* Shared components */
QLineEdit[vellRole="text-field"] { padding: 12px; background: @surface; border-radius: 8px; border: 1px solid @border; }
/* The focused edge is drawn a pixel wider (1.5 px rounds up): the padding gives that pixel back, so the field keeps its size. */
QLineEdit[vellRole="text-field"]:focus { border: 1.5px solid @accent; padding: 11px; }
QPushButton[vellRole="primary-button"] { color: @onAccent; padding: 12px 24px; border: none; border-radius: 8px; background: @accent; }
QPushButton[vellRole="primary-button"]:pressed { background: @accentPressed; }
QPushButton[vellRole="primary-button"][disabledLook="true"] { background: @accentDimmed; }
QPushButton[vellRole="primary-button"][disabledLook="true"]:pressed { background: @accentDimmedPressed; }
/* Text and symbol buttons alike stand one line of their type tall, with the gap of any control. */
QPushButton[vellRole="ghost-button"] { color: @accent; padding: 6px 8px; min-height: @ghostLine; border: none; background: transparent; }
QPushButton[vellRole="ghost-button"]:pressed { color: @accentFaded; }
QPushButton[vellRole="ghost-button"]:disabled { color: @textTertiary; }
QLabel[vellRole="section-header"] { color: @textTertiary; }
QFrame[vellRole="divider"] { background: @border; border: none; }
/* A tab keeps its text and underline clear of the keyboard's ring (the outer 4 px): a margin of 5 px round what it draws, the text 4 px further in, as far from the ring as a button's label. */
QPushButton[vellRole="tab"] { color: @textSecondary; border: none; border-bottom: 2px solid transparent; margin: 5px; padding: 4px; background: transparent; }
QPushButton[vellRole="tab"][selected="true"] { color: @accent; border-bottom: 2px solid @accent; }
/* Tray panel */
QLabel#tray-panel-status-dot { background: @textTertiary; border-radius: 3px; }
QLabel#tray-panel-status-dot[recordingActive="true"] { background: @red; }
/* Onboarding */
QPushButton[vellRole="voice-mic-button"] { color: @onAccent; background: @accent; border: none; border-radius: 36px; }
QPushButton[vellRole="voice-mic-button"][recording="true"] { background: @red; }
QPushButton[vellRole="voice-mic-button"]:disabled { background: @textTertiary; }
QLabel[vellRole="hotkey-cap"] { color: @textPrimary; background: @neutralFill; border-radius: 8px; padding: 8px 14px; }
QLabel[vellRole="hotkey-cap"][selected="true"] { color: @onAccent; background: @accent; }
QLabel[vellRole="hotkey-name"] { color: @textSecondary; }
QLabel[vellRole="hotkey-name"][selected="true"] { color: @textPrimary; }
QPushButton[vellRole="hotkey-card"] { border: 1px solid @neutralLine; border-radius: 14px; }
QPushButton[vellRole="hotkey-card"][selected="true"] { border: 2px solid @accent; }
QPushButton[vellRole="link-button"] { border: none; background: transparent; color: @accent; padding: 0 4px; }
/* A link inside a sentence: accent, underlined, no button around it. */
QPushButton[vellRole="inline-link"] { border: none; background: transparent; color: @accent; text-decoration: underline; padding: 0 4px; }
QPushButton#onboarding-permission-restart-hint { text-decoration: underline; }
QLabel[vellRole="permission-step-symbol"] { color: @accent; background: @accent12; border-radius: 16px; }
QPushButton[vellRole="capsule-button"] { color: @inkText; background: @inkFill; border: none; border-radius: 14px; padding: 8px 16px; }
QPushButton[vellRole="language-option"] { color: @textSecondary; background: transparent; border: none; padding: 6px 0; }
QPushButton[vellRole="language-option"][selected="true"] { color: @textPrimary; background: @window; border-radius: 6px; }
QWidget[vellRole="onboarding-step-bar"] { background: transparent; }
QWidget[vellRole="onboarding-step-bar"][current="true"] { background: @accent; }
QPushButton[vellRole="bare-row"] { border: none; background: transparent; text-align: left; }
QPushButton[vellRole="menu-entry"] { border: none; background: transparent; text-align: left; padding: 4px 16px; }
QFrame[vellRole="permission-banner"] { background: @bannerFill; border: 1px solid @bannerEdge; border-radius: 18px; }
QLabel[vellRole="permission-banner-title"] { color: @onOverlay; }
QLabel[vellRole="permission-banner-detail"] { color: @bannerDetail; }
QPushButton[vellRole="permission-banner-action"] { color: @inkFill; background: @bannerAction; border: none; border-radius: 14px; padding: 8px 16px; }
QPushButton[vellRole="permission-banner-dismiss"] { color: @bannerDismiss; background: @bannerDismissFill; border: none; border-radius: 11px; }
QLabel[vellRole="value-card-symbol"] { color: @accent; background: @accent12; border-radius: 12px; }
QPlainTextEdit[vellRole="sandbox-field"] { border: 2px solid @accentFaded; border-radius: 14px; padding: 16px; background: @window; }
QPlainTextEdit[vellRole="sandbox-field"][sandboxState="listening"] { border: 2px solid @accent; }
QPlainTextEdit[vellRole="sandbox-field"][sandboxState="idle"] { border: 1px solid @border; }
QPlainTextEdit[vellRole="sandbox-field"][sandboxState="idle"]:focus { border: 2px solid @accent; }
QLabel[vellRole="sandbox-key-cap"] { background: @accent15; border-radius: 4px; padding: 2px 6px; }
/* Dictation pages */
QWidget#ask-anything-answer-card { background: @base; border-radius: 12px; }
QPushButton[vellRole="copy-button"][copied="true"] { color: @green; }
/* The dictionary's rounded fields: their text and placeholder stand clear of the border. */
QLineEdit#dictionary-word-field, QLineEdit#dictionary-replacement-field { padding-left: 4px; }
QFrame#dictionary-warning { background: @orange10; border-radius: 8px; }
/* A replacement's orange is the deeper shade on light, so the badge's text keeps 4.5:1 on its own tint. */
QLabel[vellRole="dictionary-badge"] { color: @accent; background: @accent08; border-radius: 4px; padding: 2px 6px; }
QLabel[vellRole="dictionary-badge"][replacement="true"] { color: @replaceOrange; background: @replaceOrange08; }
/* The dictation pill: dark whatever the look */
QLabel#dictation-overlay-state { color: @onOverlay; }
QLabel#dictation-overlay-interim { color: @onOverlay70; }
QLabel#dictation-overlay-message { color: @onOverlay85; }
QLabel#dictation-overlay-time { color: @onOverlay60; }
QToolButton#dictation-overlay-cancel-button { color: @onOverlay60; font-size: 10pt; font-weight: bold; background: @onOverlay15; border: none; border-radius: 10px; }
QLabel#dictation-overlay-badge { color: @onOverlay; background: @darkAccent80; padding: 2px 6px; border-radius: 7px; }
/* Settings */
/* The chat's message field: a faint field with a hairline edge, the accent's edge while it has the focus; its
   text in the body face, 10 px from the edge above and below and 12 px from the sides (the document's own 4 px
   margin included). */
QPlainTextEdit#vell-message-editor { @bodyFont background: @surface; border: 1px solid @border; border-radius: 8px; padding: 5px 7px; }
QPlainTextEdit#vell-message-editor:focus { border: 2px solid @accent; padding: 4px 6px; }
QPlainTextEdit[vellRole="code-editor"] { border: 1px solid @border; border-radius: 6px; }
QPlainTextEdit[vellRole="prompt-editor"] { background: @surface; border: 1.5px solid transparent; border-radius: 6px; }
QPlainTextEdit[vellRole="prompt-editor"]:focus { border-color: @accent; }
QLabel[vellRole="granted-status"] { color: @successText; }
/* A label whose link takes the keyboard: the ring round it when it has it. */
QLabel#settings-mcp-link { border: 1.5px solid transparent; border-radius: 4px; }
QLabel#settings-mcp-link:focus { border-color: @accent; }
*[vellRole="accent-preview-tile"] { background: @accent; border-radius: 8px; color: @onAccent; }
QPushButton[vellRole="accent-preview-button"] { background: @accent; color: @onAccent; border-radius: 6px; padding: 4px 12px; }
/* Library */
QPushButton[vellRole="hit-row"] { text-align: left; border: none; }
QFrame#search-bar { background: @surface; border-radius: 8px; }
/* The search field sits tight in its bar. */
QFrame#search-bar QLineEdit { padding-top: 0; padding-bottom: 0; border-bottom: 2px solid transparent; }
QFrame#search-bar QLineEdit:focus { border-bottom-color: @accent; }
*[vellRole="error-box"] { background: @red10; border-radius: 8px; }
*[vellRole="faint-card"] { background: @surface; border-radius: 8px; }
QLabel[vellRole="summary-chip"] { background: @surface; border-radius: @chipRadius; }
/* Inbox */
/* A filter's segments: side by side, each as wide as its words. */
QPushButton[vellRole="segment"], QToolButton[vellRole="segment"] { color: @textPrimary; background: @base; border: 1px solid @borderStrong; padding: 5px 8px; }
QPushButton[vellRole="segment"]:hover, QToolButton[vellRole="segment"]:hover { background: @surfaceHover; }
/* The chosen segment is told by its fill alone: an accent edge is the keyboard's ring. */
QPushButton[vellRole="segment"]:checked, QToolButton[vellRole="segment"]:checked { background: @accent15; }
/* A segment with the keyboard focus: an edge twice as thick in the text colour, which no chosen segment has,
   chosen or not (the padding gives up the pixel it takes). */
QPushButton[vellRole="segment"]:focus, QToolButton[vellRole="segment"]:focus { border: 2px solid @textPrimary; padding: 4px 7px; }
QTableView[vellRole="transparent-table"] { background: transparent; }
/* Recording */
QPushButton[vellRole="option-row"] { border: none; border-radius: 8px; background: transparent; }
QPushButton[vellRole="option-row"][hovered="true"] { background: @surfaceHover; }
QFrame#option-card { background: @surface; border-radius: 8px; }
QFrame#new-recording-tile { background: @surface; border: 1px solid @border; border-radius: 14px; }
QWidget[vellRole="live-banner"] { background: @orange; }
QPushButton[vellRole="stop-button"] { background: @gray; color: @onAccent; border: none; border-radius: 6px; padding: 4px 20px; }
QPushButton[vellRole="stop-button"][recording="true"] { background: @red; }
QPushButton[vellRole="stop-button"]:disabled { color: @onOverlay60; }
QPushButton[vellRole="bare-button"] { border: none; background: transparent; padding: 0; }
QPushButton[vellRole="people-row"] { border: none; background: transparent; text-align: left; padding: 0 4px; }
QFrame#people-error-banner { background: @red10; border-radius: 8px; }
/* Main window */
QPushButton[vellRole="sidebar-row"] { text-align: left; padding: 0 8px; border: none; border-radius: 6px; background: transparent; }
QPushButton[vellRole="sidebar-row"][lit="true"] { background: @accent15; }
QFrame#library-inline-error-banner { background: @libraryErrorFill; border-radius: 10px; }
QFrame#library-inline-error-banner QLabel { color: @onAccent; }
QFrame#recording-recovery-banner { background: @window; border: 1px solid palette(mid); border-radius: 10px; }
QFrame#library-bulk-operation-banner { background: @neutral08; border-radius: 8px; }
QFrame#import-progress-banner { background: @window; border: 1px solid palette(mid); border-radius: 8px; }
/* Brain */
QFrame#brain-card { background: @surface; border-radius: 8px; }
QFrame#brain-card[cornerRadius="7"] { border-radius: 7px; }
QFrame#brain-card[cornerRadius="10"] { border-radius: 10px; }
QPushButton[vellRole="brain-plain-button"] { border: none; text-align: left; padding: 0; }
QLabel[vellRole="brain-badge"] { background: @accent10; border-radius: 8px; padding: 2px 4px; }
QPushButton[vellRole="brain-tab"] { border: none; padding: 2px 8px; color: @textSecondary; border-bottom: 2px solid transparent; }
QPushButton[vellRole="brain-tab"][selected="true"] { color: @textPrimary; border-bottom: 2px solid @accent; }
QPushButton[vellRole="review-circle"] { border: none; border-radius: 15px; background: @ink05; }
QPushButton[vellRole="review-circle"][accent="true"] { background: @accent; }
/* Each kind of the graph's nodes in its own hue, as the graph draws them. */
QLabel[vellRole="kind-dot"] { background: @textSecondary; border-radius: 3px; }
QLabel[vellRole="kind-dot"][large="true"] { border-radius: 5px; }
QLabel[vellRole="kind-dot"][kind="person"] { background: @blue; }
QLabel[vellRole="kind-dot"][kind="topic"] { background: @accent; }
QLabel[vellRole="kind-dot"][kind="project"] { background: @orange; }
QLabel[vellRole="kind-dot"][kind="recording"] { background: @purple; }
QLabel[vellRole="kind-dot"][kind="item"] { background: @gray; }
/* The companion chat */
*[vellRole="transparent-text"] { background: transparent; }
QWidget#vell-divider, QWidget#vell-chat-sidebar-rule { background: @ink08; }
QLabel#vell-error-text { color: @red; padding: 12px 0; }
QLabel#vell-header-icon { background: @accent12; border-radius: 7px; color: @accent; }
QToolButton#vell-speak-toggle-button[on="true"] { color: @accent; }
QWidget#vell-chat-row[active="true"] { background: @accent14; border-radius: 8px; }
QWidget#vell-message-bubble { background: @ink045; border-radius: 12px; }
QWidget#vell-message-bubble[fromUser="true"] { background: @accent12; }
/* A message's role and time, in the secondary tone; the time at 0.8 of a
   darker secondary, so that it keeps 4.5:1 on the user's accent bubble. */
QLabel#vell-message-role { color: @textSecondary; }
QLabel#vell-message-date { color: @messageDate; }
QLabel#vell-citation-chip { background: @accent12; border-radius: 9px; padding: 4px 8px; }
/* Buttons beside the standard one (which the application's style draws): the
   accent-filled prominent button, and the graph's kind chips, plain until on. */
QPushButton[vellRole="prominent-button"] { color: @onAccent; background: @accent; border: none; border-radius: 6px; padding: 5px 16px; }
QPushButton[vellRole="prominent-button"]:pressed { background: @accentPressed; }
QPushButton[vellRole="prominent-button"]:disabled { background: @accentDimmed; }
/* The chat's Ask beside its message field: a closer inset, so that in a narrow panel the field keeps the room its
   placeholder needs (the button is never under its 96 px). */
QPushButton#vell-send-button[vellRole="prominent-button"] { padding: 5px 10px; }
QPushButton[vellRole="kind-chip"] { color: @textSecondary; background: transparent; border: none; border-radius: 7px; padding: 5px 8px; }
QPushButton[vellRole="kind-chip"]:checked { color: @textPrimary; background: @accent10; }
/* A splitter's handle is the gap between two columns, which their own
   backgrounds already mark: no grip of dots floats in it. */
QSplitter::handle { background: transparent; }
/* Text tones */
*[vellTone="primary"] { color: @textPrimary; }
*[vellTone="secondary"] { color: @textSecondary; }
*[vellTone="tertiary"] { color: @textTertiary; }
*[vellTone="accent"] { color: @accent; }
*[vellTone="destructive"] { color: @red; }
*[vellTone="positive"] { color: @successText; }
*[vellTone="granted"] { color: @grantGreen; }
*[vellTone="warning"] { color: @warningText; }
*[vellTone="caution"] { color: @yellow; }
*[vellTone="signal"] { color: @signalRed; }
*[vellTone="onAccent"] { color: @onAccent; }
*[vellTone="onAccentMuted"] { color: @onOverlay85; }
*[vellTone="onAccentFaint"] { color: @onOverlay70; }
QPushButton[vellTone="destructive"] { background: transparent; border: 1px solid @red; border-radius: 6px; padding: 4px 12px; }
QPushButton[vellTone="destructive"]:pressed { background: @red10; }
QPushButton[vellTone="destructive"]:disabled { color: @textTertiary; border-color: @border; }
)css";

// Writes the colour as "#AARRGGBB", alpha first, so an opaque pure red is "#ffff0000". The alpha
// has to be in the text because many tokens are tints that let the background through; the plain
// "#RRGGBB" form would make them solid.
QString sheetColor(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 scaled by
// 0.6 comes out at 0.3. Calls can therefore be chained, and a colour that is translucent in the
// palette stays proportionally fainter than an opaque one.
QColor scaledAlpha(QColor color, double opacity)
{
    // QColor takes an alpha from 0 to 1 only. A factor of at most 1 cannot leave that range, as
    // the alpha read here is already inside it.
    color.setAlphaF(static_cast<float>(opacity * color.alphaF()));
    return color;
}

// `sheet` without its comments and with no more white space than its
// selectors need: the toolkit keeps every token of the sheet it parsed for
// as long as the application runs, white space and comments included.
// Quoted text (a font's family) stays as written.
QString compacted(const QString& sheet)
{
    // Works in a single pass, holding back white space until the next character shows whether it
    // is needed. For example "QLabel#a:focus { color: red; }" becomes
    // "QLabel#a:focus{color:red;}", while "QFrame QLabel" and "5px 8px" keep their space, since it
    // separates two names or two values.
    QString out;
    // The result is never longer than the input: a space is written only where at least one
    // character of white space or comment was dropped. One reservation is therefore enough for the
    // whole pass.
    out.reserve(sheet.size());
    // White space seen and not yet written: one space, where the next
    // character needs one.
    bool space = false;
    // How many braces are open: 0 while reading a selector, more than 0 inside a rule.
    int depth = 0;
    // Tells whether a space beside this character can go. It captures the depth by reference, so
    // the same ':' is judged differently as the pass enters and leaves rules: "color: red" loses
    // its space, but "QWidget :focus" must keep it, or the state would move from a descendant to
    // the widget itself.
    const auto isTight = [&depth](QChar c) {
        // Inside a rule ':' and ',' separate values; in a selector ':' starts a
        // state and a space before it would mean a descendant.
        return c == u'{' || c == u'}' || c == u';' || c == u',' || (depth > 0 && c == u':');
    };
    for (qsizetype at = 0; at < sheet.size(); ++at) {
        const QChar c = sheet.at(at);
        // A comment is skipped as a whole, before its characters can reach the tests below.
        // Comments in the template contain apostrophes, as in "the keyboard's ring", and one of
        // these would otherwise count as an opening quote and carry the following rules along
        // uncompacted.
        if (c == u'/' && at + 1 < sheet.size() && sheet.at(at + 1) == u'*') {
            const qsizetype end = sheet.indexOf(QStringLiteral("*/"), at + 2);
            // Stops on the closing '/', which the loop's own increment then steps over. A comment
            // that is never closed swallows the rest of the sheet and ends the loop.
            at = end < 0 ? sheet.size() : end + 1;
            space = true;
            continue;
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        // The space is decided here, with both neighbours known: the last character written and
        // the one about to be written. An empty output gets none, so the sheet never starts with a
        // space, and white space at the very end is dropped because no character follows to claim
        // it.
        if (space && !out.isEmpty() && !isTight(out.back()) && !isTight(c))
            out += u' ';
        space = false;
        if (c == u'"' || c == u'\'') {
            const qsizetype end = sheet.indexOf(c, at + 1);
            // One past the closing quote, or the end of the sheet if the quote is never closed;
            // the remainder is then copied as it stands.
            const qsizetype stop = end < 0 ? sheet.size() : end + 1;
            out += QStringView(sheet).mid(at, stop - at);
            // One short of the next unread character, because the loop's increment adds the
            // missing step.
            at = stop - 1;
            continue;
        }
        // The depth changes only after the space before this character has been settled. A stray
        // '}' leaves it at 0: at -1, the next '{' would bring it only to 0, and the colons inside
        // that rule would be treated as a selector's.
        if (c == u'{')
            ++depth;
        else if (c == u'}')
            depth = std::max(0, depth - 1);
        out += c;
    }
    return out;
}

} // namespace

// Maps each token's name, without its "@", to the text that replaces it. Most entries are colours;
// the last few are font declarations and pixel lengths. Names may hold only ASCII letters and
// digits, because appStyleSheet() ends a name at the first other character. The lengths are
// measured from fonts, so the QGuiApplication must exist before this is called.
QHash<QString, QString> styleTokens(const QPalette& palette, AccentChoice choice)
{
    // The look is read from the palette passed in, so a sheet can be built for a light or dark
    // palette regardless of which one the application is using.
    const ColorScheme scheme = schemeOf(palette);
    const QColor accentColour = accent(palette);
    // The destructive red of this palette's look, whatever palette is in effect.
    const QColor redColour = red(scheme);
    // Picked once and used for both the badge's text and its 8% tint further down, so the two stay
    // shades of one colour. The plain orange tokens do not follow this choice and use orange() in
    // either look.
    const QColor replaceOrange = scheme == ColorScheme::dark ? orange() : deepOrange();
    QHash<QString, QString> tokens;
    // Stores a colour under its token name in the sheet's notation. Inserting a name a second time
    // replaces the first value without any notice, so a name must be used once only.
    const auto put = [&tokens](const char* name, const QColor& colour) {
        tokens.insert(QString::fromLatin1(name), sheetColor(colour));
    };
    put("accent", accentColour);
    // Shares of the accent's own alpha. The two dimmed tokens belong together: 0.32 is the 0.4 of
    // the dimmed look times the 0.8 of the pressed one, so a button that looks disabled fades by
    // the same proportion when pressed as an enabled one. In the tints below, the digits of the
    // name are the percentage: "accent08" is 0.08.
    put("accentPressed", scaledAlpha(accentColour, 0.8));
    put("accentFaded", scaledAlpha(accentColour, 0.6));
    put("accentDimmed", scaledAlpha(accentColour, 0.4));
    put("accentDimmedPressed", scaledAlpha(accentColour, 0.32));
    put("accent08", scaledAlpha(accentColour, 0.08));
    put("accent10", scaledAlpha(accentColour, 0.1));
    put("accent12", scaledAlpha(accentColour, 0.12));
    put("accent14", scaledAlpha(accentColour, 0.14));
    put("accent15", scaledAlpha(accentColour, 0.15));
    // Asks for the dark variant whatever the palette's look, as the dictation pill it is drawn on
    // is dark in both. This is the only token that uses the accent choice; the others take the
    // accent from the palette, so a caller has to pass a palette and a choice that agree, or the
    // pill's badge differs from the rest.
    put("darkAccent80", scaledAlpha(accentColor(choice, ColorScheme::dark, palette), 0.8));
    put("textPrimary", textPrimary(palette));
    put("textSecondary", textSecondary(palette));
    put("textTertiary", textTertiary(palette));
    // The two factors multiply to 0.72 of the primary text's alpha. The contrast promised beside
    // the template's message date rule depends on this product, so a change to either factor needs
    // that contrast checked again.
    put("messageDate", scaledAlpha(scaledAlpha(textPrimary(palette), 0.9), 0.8));
    put("surface", surface(palette));
    put("surfaceHover", surfaceHover(palette));
    put("border", border(palette));
    // Derived from the text colour, so the edge turns dark on a light look and light on a dark one
    // along with the text.
    put("borderStrong", scaledAlpha(textPrimary(palette), 0.35));
    put("window", palette.color(QPalette::Window));
    put("base", palette.color(QPalette::Base));
    put("red", redColour);
    put("red10", scaledAlpha(redColour, 0.1));
    // Worked out from the accent itself and not from the look, because this text stands on an
    // accent fill and has to suit whichever accent is set.
    put("onAccent", onAccent(accentColour));
    put("green", green());
    put("successText", successText(scheme));
    put("warningText", warningText(scheme));
    put("grantGreen", grantGreen());
    put("yellow", yellow());
    put("signalRed", signalRed());
    put("gray", gray());
    put("blue", blue());
    put("purple", purple());
    put("orange", orange());
    // 26 of 255 steps, about 0.102, which makes this tint very slightly stronger than the plain
    // 0.1 used for "red10".
    put("orange10", scaledAlpha(orange(), 26.0 / 255.0));
    put("replaceOrange", replaceOrange);
    put("replaceOrange08", scaledAlpha(replaceOrange, 0.08));
    put("libraryErrorFill", libraryErrorFill());
    // "inkFill" and "inkText" are a pair, fill and text of the capsule button. The permission
    // banner's action button uses "inkFill" the other way round, as text on "bannerAction", so a
    // change to it shows in both places.
    put("inkFill", ink(255));
    put("inkText", onOverlay(255));
    // For the names ending in digits the argument is that percentage of 255, rounded: 4.5% is
    // 11.475, giving 11; 5% is 12.75, giving 13; 8% is 20.4, giving 20.
    put("ink045", ink(11));
    put("ink05", ink(13));
    put("ink08", ink(20));
    put("neutralFill", neutral(31));
    put("neutralLine", neutral(26));
    put("neutral08", neutral(20));
    put("onOverlay", onOverlay(255));
    // The same scale as the ink tokens: 15% of 255 is 38.25, giving 38; 60% is 153 exactly; 70% is
    // 178.5, giving 179; 85% is 216.75, giving 217.
    put("onOverlay15", onOverlay(38));
    put("onOverlay60", onOverlay(153));
    put("onOverlay70", onOverlay(179));
    put("onOverlay85", onOverlay(217));
    // The permission banner has its own set, with one fill and its edge, detail, action and
    // dismiss parts in the overlay colour at different strengths. "bannerDismiss" equals
    // "onOverlay85" at present, but is a separate entry: changing one leaves the other as it is.
    put("bannerFill", ink(235));
    put("bannerEdge", onOverlay(15));
    put("bannerDetail", onOverlay(140));
    put("bannerAction", onOverlay(242));
    put("bannerDismiss", onOverlay(217));
    put("bannerDismissFill", onOverlay(31));
    // These three stand for whole declarations, not single values, and the template writes no
    // semicolon after them: in "{ @bodyFont background: ..." the next property follows at once.
    // The inserted text has to end with its own semicolon, or the property after it would be read
    // as part of the font.
    tokens.insert(QStringLiteral("controlFont"), textStyleDeclarations(controlTextStyle));
    tokens.insert(QStringLiteral("headlineFont"), textStyleDeclarations(TextStyle::headline));
    tokens.insert(QStringLiteral("bodyFont"), textStyleDeclarations(TextStyle::body));
    // One line of the subheadline font in pixels, used as the ghost button's min-height. A style
    // sheet's min-height covers the content alone, so the padding comes on top: a line of 18 px
    // with 6 px above and below gives a button at least 30 px tall.
    tokens.insert(
        QStringLiteral("ghostLine"), QString::number(QFontMetrics(subheadline()).height()) + QStringLiteral("px"));
    // A summary chip is a capsule: half its height, its text's line and the
    // chip's 4 px above and below.
    tokens.insert(QStringLiteral("chipRadius"),
        QString::number((QFontMetrics(captionStrong()).height() + 8) / 2) + QStringLiteral("px"));
    return tokens;
}

// Fills the template from left to right, then adds the text styles' rules and compacts the result.
// The text is only returned; setting it on the application is left to the caller.
QString appStyleSheet(const QPalette& palette, AccentChoice choice)
{
    const QHash<QString, QString> tokens = styleTokens(palette, choice);
    const QString source = QString::fromUtf8(kSheetTemplate);
    // Plain ASCII letters and digits, so a name ends at a space, semicolon or brace. The longest
    // run counts as the name: "@accent08" is looked up as "accent08" and never as "accent"
    // followed by "08".
    const auto isTokenCharacter
        = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); };
    // "@name" is a token: scanned by hand, which spares the start-up a
    // regular expression's compilation.
    QString sheet;
    // A quarter more than the template, as most colour values are longer than nothing but a short
    // name. It only spares reallocations; a longer sheet still grows as needed.
    sheet.reserve(source.size() + source.size() / 4);
    // Everything before this position has been dealt with and is already in the output. Each turn
    // of the loop moves it past the "@" just found, so the same one is not found twice.
    qsizetype from = 0;
    for (qsizetype at = source.indexOf(u'@'); at >= 0; at = source.indexOf(u'@', from)) {
        qsizetype end = at + 1;
        while (end < source.size() && isTokenCharacter(source.at(end)))
            ++end;
        // An "@" with no name behind it is ordinary text: it is copied along with what precedes
        // it, and the search goes on after it.
        if (end == at + 1) {
            sheet += QStringView(source).mid(from, end - from);
            from = end;
            continue;
        }
        // With "color: @accent; }" the "@" is at 7 and the name ends at 14: "color: " is copied
        // here, the accent's value follows, and the next turn resumes at the semicolon.
        sheet += QStringView(source).mid(from, at - from);
        // A token without a value stays as written, which the sheet's test finds.
        const QStringView name = QStringView(source).mid(at + 1, end - at - 1);
        // The value is appended through a view into the token table, which outlives the loop.
        // Scanning continues in the template and not in the inserted text, so an "@" inside a
        // value is not expanded.
        const auto found = tokens.constFind(name.toString());
        sheet += found != tokens.cend() ? QStringView(*found) : QStringView(source).mid(at, end - at);
        from = end;
    }
    // Copies what follows the last token, or the whole template if it has none. The text style
    // rules must come after it: an attribute selector already outranks the plain type selectors
    // that set the control font, and coming last lets it win over equally specific rules too.
    sheet += QStringView(source).mid(from);
    // Text styles: each style's font.
    for (TextStyle style : allTextStyles)
        sheet += QStringLiteral("*[%1=\"%2\"] { %3 }\n")
                     .arg(QLatin1String(kTextStyleProperty), textStyleName(style), textStyleDeclarations(style));
    // Compacting comes last so that it also covers the inserted values and the added rules; font
    // family names in quotes pass through it unchanged.
    return compacted(sheet);
}

} // namespace vell::design
