#pragma once

#include "Settings/ServiceSectionForm.h"
#include "Settings/SettingsForm.h"

#include <QPointer>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vell {

class McpSetupModel;
class ServerDataModel;
class TelegramLinkModel;

// The server-and-data section: where the account's data is served from, its
// counts, and the form that asks the service to move it to the user's server.
class ServerDataSectionView final : public ServiceSectionFrame {
    Q_OBJECT
public:
    ServerDataSectionView(ServerDataModel& model, QWidget* parent = nullptr);
    ~ServerDataSectionView() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The counts of the data, and the result of a check with its steps.
    void buildMetrics(QVBoxLayout* layout);
    void buildResult(QVBoxLayout* layout);
    void refresh();

    ServerDataModel& m_model;
    QLabel* m_currentTitle;
    QLabel* m_current;
    QWidget* m_loadingRow;
    QLabel* m_loadingText;
    QWidget* m_metrics;
    QLabel* m_counts[3];
    QLabel* m_countLabels[3];
    QLabel* m_statement;
    QLabel* m_formTitle;
    QLabel* m_vpsTitle;
    QLineEdit* m_vps;
    QLabel* m_userTitle;
    QLineEdit* m_user;
    QLabel* m_methodTitle;
    settingsform::SegmentedPicker* m_method;
    QWidget* m_passwordRow;
    QLabel* m_passwordTitle;
    QLineEdit* m_password;
    QWidget* m_keyColumn;
    QLabel* m_keyTitle;
    QPlainTextEdit* m_key;
    settingsform::DisclosureGroup* m_domain;
    QLabel* m_domainTitle;
    QLineEdit* m_domainField;
    QLabel* m_domainHint;
    QPushButton* m_check;
    QWidget* m_checkSpinner;
    QWidget* m_result;
    QLabel* m_resultHeadline;
    QLabel* m_resultMessage;
    QWidget* m_steps;
    QLabel* m_error;
};

// The Telegram section: the linked account, or the ways to link one.
class TelegramSectionView final : public ServiceSectionFrame {
    Q_OBJECT
public:
    TelegramSectionView(TelegramLinkModel& model, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    TelegramLinkModel& m_model;
    QWidget* m_loadingRow;
    QLabel* m_loadingText;
    QWidget* m_linked;
    QLabel* m_linkedTitle;
    QLabel* m_account;
    QPushButton* m_unlink;
    QWidget* m_notLinked;
    QLabel* m_intro;
    QPushButton* m_connect;
    QWidget* m_connectSpinner;
    QWidget* m_pairing;
    QLabel* m_qr;
    QString m_qrText;
    QPushButton* m_open;
    QLabel* m_hint;
    settingsform::DisclosureGroup* m_codeEntry;
    QLineEdit* m_code;
    QPushButton* m_claim;
    QLabel* m_error;
};

// The MCP setup section: the service's MCP endpoint and the chosen assistant's guide.
class McpSetupSectionView final : public ServiceSectionFrame {
    Q_OBJECT
public:
    McpSetupSectionView(McpSetupModel& model, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    McpSetupModel& m_model;
    QLabel* m_endpoint;
    QPushButton* m_copyEndpoint;
    QLabel* m_hint;
    QLabel* m_clientTitle;
    settingsform::SegmentedPicker* m_client;
    QLabel* m_steps;
    QWidget* m_snippetBlock;
    QLabel* m_snippet;
    QPushButton* m_copySnippet;
    QLabel* m_link;
};

} // namespace vell
