#pragma once

#include "widgets/OSKWindow.h"

// A window that shows its content on the dark rounded bezel panel (OSKBezelView), which the user moves
// by dragging and resizes from its bottom-right corner. Each content view set is added in front of the
// earlier ones, on the same panel.
//
//     auto *bezel = new OSKBezelWindow(QRectF(200, 300, 260, 140));
//     bezel->setContentView(countdownAndButtons);  // lies on the panel, filling it
//     bezel->makeKeyAndOrderFront();
class OSKBezelWindow : public OSKWindow
{
    Q_OBJECT

public:
    using OSKWindow::OSKWindow;

    // Puts the view on the bezel panel (made on first use), sized to the panel, in front of earlier views.
    void setContentView(QWidget *view) override;
};
