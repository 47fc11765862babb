#pragma once

#include <QPushButton>

namespace vell {

// A suggestion of the empty chat: a push button at its own size, whose words
// go on to further lines where the whole text would be wider than the chat
// leaves it (`setLineLimit`), so it is never cut. Its accessible name is the
// text in one line.
class SuggestionButton final : public QPushButton {
public:
    explicit SuggestionButton(QWidget* parent = nullptr);

    void setSuggestion(const QString& text);
    QString suggestion() const { return m_suggestion; }
    // The widest the button may be, frame included; 0 for no limit.
    void setLineLimit(int width);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rewrap();

    QString m_suggestion;
    int m_lineLimit = 0;
};

} // namespace vell
