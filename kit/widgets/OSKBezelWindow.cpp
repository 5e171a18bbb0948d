#include "widgets/OSKBezelWindow.h"

#include "widgets/OSKBezelView.h"

void OSKBezelWindow::setContentView(QWidget *view)
{
    auto *bezel = qobject_cast<OSKBezelView *>(contentView());
    if (!bezel) {
        bezel = new OSKBezelView;
        OSKWindow::setContentView(bezel);
    }
    // The panel keeps what it holds: a second view joins the first rather than replacing it.
    if (view)
        bezel->addContentView(view);
}
