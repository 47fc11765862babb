#pragma once

class QWidget;

namespace vell {

// A window's first paint writes every pixel of its backing store, memory the
// kernel hands out a page at a time as it is first written (3.8 MB, some 940
// pages, for a 1200x800 window) while the main thread waits. `start`, given
// a top-level window that has just been shown, waits for its first expose:
// there, before the toolkit paints, it gives the backing store the window's
// size, marks the whole window for that paint as the new size would have,
// and has a worker fault the store's pages in from its end while the paint
// fills it from the top. The worker only asks the kernel for the pages
// (madvise MADV_POPULATE_WRITE): it never reads or writes what is in them,
// whatever the window does meanwhile. Nothing happens off X11 (xcb), where
// the store already has the window's size, or where it is not an image in
// memory.
class BackingStorePrefault final {
public:
    static void start(QWidget* window);
};

} // namespace vell
