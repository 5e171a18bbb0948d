#pragma once

class QWidget;

// Emptying the plain container views that interface files use as holders of exchangeable content.
class OSKViewExtensions
{
public:
    // A plain QWidget or QGroupBox (not a subclass) gives up every child widget, first to last; the
    // children are hidden and left without a parent, to whoever owns them. Other views keep theirs.
    static void clear(QWidget *view);
};
