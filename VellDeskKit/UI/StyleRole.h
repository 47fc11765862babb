#pragma once

class QString;
class QVariant;
class QWidget;

namespace vell::ui {

// The dynamic property the application's style sheet picks a widget's look by.
inline constexpr const char* kStyleRoleProperty = "vellRole";
// The dynamic property the style sheet reads a text's type from, by the
// text style's name ("callout").
inline constexpr const char* kTextStyleProperty = "vellText";

// Gives the widget one of the looks the application's style sheet defines,
// and polishes it again so the look takes effect at once.
void setStyleRole(QWidget* widget, const QString& role);
// Sets a state the style sheet selects on (a dynamic property such as
// "selected"), polishing the widget again when the value changed and it was
// already polished.
void setStyleState(QWidget* widget, const char* name, const QVariant& value);
// Polishes the widget again after a property its style sheet reads changed.
void repolish(QWidget* widget);

} // namespace vell::ui
