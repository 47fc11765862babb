#pragma once

class QWidget;

namespace vell {

class RecordingBackups;
struct SectionPageRequest;

// The inbox page of the main window: the inbox screen over the request's
// client, with the desktop's dialogs, the library's recording page (over
// `backups`, which outlive the page) and the assistant chat for the rows it
// opens.
QWidget* makeInboxPage(const SectionPageRequest& request, const RecordingBackups& backups, QWidget* parent);
// Hands a shown inbox page the main window's new inputs.
void updateInboxPage(QWidget* page, const SectionPageRequest& request);

} // namespace vell
