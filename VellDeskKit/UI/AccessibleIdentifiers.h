#pragma once

class QWidget;

namespace vell {

// A widget's accessibility identifier is its objectName, which in-process
// tests find it by. Qt 6.4's AT-SPI bridge publishes no accessible id (the
// AccessibleId property stays empty and no attributes are sent), so a test
// that reads the running application over AT-SPI cannot see them. Once
// published, every named widget also carries its identifier as its accessible
// description when it is polished or shown, unless it has a description of its
// own. Screen readers read descriptions aloud: only the UI test mode
// ("VELL_ENABLE_UI_TEST_MODE") publishes them.
class AccessibleIdentifiers final {
public:
    AccessibleIdentifiers() = delete;
    // From now on, for every widget of the application; needs a QApplication.
    static void publishOnAccessibilityBus();
    static bool arePublished();
    // What a widget publishes now (its objectName), or nothing while off.
    static void publish(QWidget* widget);
};

} // namespace vell
