#pragma once

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>

namespace vell {

// How much text is read around the selection, in characters (code points) of
// the field. Never the whole of a large document.
struct TextWindow {
    std::int64_t before = 0;
    std::int64_t selected = 0;
    std::int64_t after = 0;
};

// The focused element of an application as the accessibility bus reports it.
struct FocusedText {
    std::int64_t processId = 0;
    // A password field: its text is never read.
    bool isPassword = false;
    // Whether the element offers text at all; without it the fields below are empty.
    bool hasText = false;
    // Whether the user edits its text: an editable element that is not a
    // terminal (whose text is what the programs in it print, not what is typed).
    bool isEditable = false;
    // A terminal: its text is what the programs in it print.
    bool isTerminal = false;
    std::int64_t characterCount = 0;
    // The selection (a caret is a selection of length 0), in code points and
    // within the text; none when the field reports neither.
    std::optional<std::int64_t> selectionStart;
    std::int64_t selectionLength = 0;
    // Up to the window's amounts: the text just before the selection (without
    // a selection, the end of the text), the start of the selection, and the
    // text just after it.
    QString before;
    QString selected;
    QString after;
};

// Reads other applications through the accessibility bus. Every call runs on
// the one accessibility worker with a short time-out and gives nothing when
// the answer does not come; awaiting it never blocks the main thread, so this
// application's own windows can be read as well.
class AccessibilityReader {
public:
    virtual ~AccessibilityReader() = default;

    // The focused element of the process `processId` (of any application with
    // an active window when none is given).
    virtual QCoro::Task<std::optional<FocusedText>> focusedText(
        std::optional<std::int64_t> processId, TextWindow window)
        = 0;
    // The name the application of `processId` gives itself on the bus.
    virtual QCoro::Task<std::optional<QString>> applicationName(std::int64_t processId) = 0;
};

} // namespace vell
