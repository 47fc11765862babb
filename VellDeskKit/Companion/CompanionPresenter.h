#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace vell {

// Shows the chat panel's rename sheet and asks for delete confirmations. The
// application's presenter uses window-modal dialogs; tests answer directly.
class CompanionPresenter {
public:
    virtual ~CompanionPresenter() = default;

    // The sheet belongs to the panel; shown while a thread is being renamed.
    virtual void showSheet(QDialog* sheet) = 0;
    virtual void hideSheet(QDialog* sheet) = 0;

    // Calls `answer` once: true to delete, false when cancelled or dismissed.
    virtual void confirmDelete(QWidget* parent, const QString& title, const QString& message, const QString& deleteText,
        const QString& cancelText, std::function<void(bool)> answer)
        = 0;
};

// Window-modal dialogs over the panel's window; every text as plain text.
class DialogCompanionPresenter final : public CompanionPresenter {
public:
    void showSheet(QDialog* sheet) override;
    void hideSheet(QDialog* sheet) override;
    void confirmDelete(QWidget* parent, const QString& title, const QString& message, const QString& deleteText,
        const QString& cancelText, std::function<void(bool)> answer) override;
};

} // namespace vell
