// Given to moc before every header it scans (CMAKE_AUTOMOC_MOC_OPTIONS).
// moc follows includes into the standard library and fails on <concepts>
// ("Parse error at std") when that is the first library header it reaches
// (<coroutine> and <compare> start with it); a header that reads the
// library's configuration first avoids that. The compiler never sees this file.
#include <cstddef>
