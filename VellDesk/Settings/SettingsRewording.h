#pragma once

class QWidget;

namespace vell::settingsform {

// Words `kept` as `worded` is worded: `worded` is the same part of the form
// made again, now, in the interface language (so from the same state, to the
// same shape). Walks the two widget trees side by side and copies every text
// a widget shows or announces (labels, buttons, placeholders, menu entries,
// tool tips, accessible names) onto the kept widget; what the user typed,
// the choices and the visibility stay. False, with the texts copied so far,
// when the two differ in shape (a row made anew since): the caller then
// makes that part afresh.
bool rewordFrom(const QWidget& worded, QWidget& kept);

} // namespace vell::settingsform
