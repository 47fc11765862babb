#pragma once

#include "Design/DesignSystem.h"
#include "Settings/ServiceSectionForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vell {

class McpIngestionModel;
struct McpIngestionConnection;
struct SettingsContext;

// The MCP sources section: the outside MCP servers that feed the inbox, with
// the form that connects one. It holds its own state while it is on screen
// and loads the list when it is made.
class McpIngestionSection final : public ServiceSectionFrame {
    Q_OBJECT
public:
    McpIngestionSection(const SettingsContext& context, QWidget* parent = nullptr);
    ~McpIngestionSection() override;

    McpIngestionModel& model() const { return *m_model; }
    // The colour of a connection's status text.
    static design::TextTone statusTone(const McpIngestionConnection& connection);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildRows();

    McpIngestionModel* m_model;
    QWidget* m_spinner;
    QWidget* m_rows;
    QLabel* m_empty;
    QPushButton* m_openForm;
    QWidget* m_form;
    QLineEdit* m_name;
    QLineEdit* m_url;
    QLineEdit* m_token;
    QPushButton* m_cancel;
    QPushButton* m_submit;
    QWidget* m_submitSpinner;
    QLabel* m_error;
    QByteArray m_shownRows;
};

} // namespace vell
