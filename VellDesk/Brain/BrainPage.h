#pragma once

class QWidget;

namespace vell {

struct SectionPageRequest;

// The Brain page of the main window: the Brain screen over the request's
// client, its requests to open a source, the inbox or the assistant going to
// the request's page events.
QWidget* makeBrainPage(const SectionPageRequest& request, QWidget* parent);

} // namespace vell
