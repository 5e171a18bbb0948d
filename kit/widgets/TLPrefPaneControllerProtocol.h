#pragma once

class OSKBundle;
class QWidget;

// What the settings application asks of the pane it hosts: the pane's life cycle, its main view and the
// window over which it opens its sheets. The pane's principal class implements it.
class TLPrefPaneControllerProtocol
{
public:
    virtual ~TLPrefPaneControllerProtocol();

    // Called once, right after the host made the object through the class registry.
    virtual bool initWithBundle(OSKBundle *bundle) = 0;
    // Called once the host has loaded the pane's interface file and set its outlets.
    virtual void awakeFromNib() = 0;

    virtual QWidget *mainView() const = 0;
    virtual void setMainView(QWidget *view) = 0;
    virtual void willSelect() {}
    virtual void didSelect() = 0;
    virtual void willUnselect() = 0;
    // Asked before the host closes the pane's window: false keeps it open. The pane may ask the user
    // first, hence not const.
    virtual bool shouldUnselect() { return true; }
    virtual void setShouldUnselect(bool) {}
    virtual void about() = 0;
    virtual QWidget *tlPrefPaneWindow() const = 0;
    virtual void setTlPrefPaneWindow(QWidget *window) = 0;
};
