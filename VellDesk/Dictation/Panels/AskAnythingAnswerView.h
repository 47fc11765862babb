#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace vell {

class ClipboardWriter;
class AppSettings;

// The Ask Anything panel's content: the header with the close button, the
// spoken question with its copy button, and the answer card: a small
// progress indicator until the first words arrive, then the answer (or
// "Thinking...") as selectable plain text, with its copy button. Widgets
// are named for tests ("ask-anything-...").
class AskAnythingAnswerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 440;
    static constexpr int kCornerRadius = 24;

    struct Content {
        QString question;
        QString answer;
        bool isStreaming = false;
    };

    AskAnythingAnswerView(AppSettings& appSettings, ClipboardWriter& clipboard, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return m_content; }

    // Trimmed of white space and line breaks; nothing is copied when nothing is left.
    static void copyText(ClipboardWriter& clipboard, const QString& text);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AppSettings& m_appSettings;
    ClipboardWriter& m_clipboard;
    Content m_content;
    QLabel* m_stars = nullptr;
    QLabel* m_question = nullptr;
    QLabel* m_answerTitle = nullptr;
    QLabel* m_answerStar = nullptr;
    QLabel* m_answer = nullptr;
    QProgressBar* m_progress = nullptr;
    QToolButton* m_copyAnswer = nullptr;
};

} // namespace vell
