// A controller of one view: made lazily through loadView, then viewDidLoad.
// It is the view's next responder.
#pragma once

#include "platform/View.h"

namespace platform {

class ViewController : public RefCounted<ViewController>, public Responder, public CanMakeWeakPtr<ViewController> {
public:
    static Ref<ViewController> create() { return adoptRef(*new ViewController); }
    virtual ~ViewController();

    // The view, loaded on first use.
    View& view();
    bool isViewLoaded() const { return bool(m_view); }
    void setView(RefPtr<View>);

    // Makes the view; the default is a plain view of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() { }
    // Called by interface loading once every object of a file is connected.
    virtual void awakeFromNib() { }
    virtual void didReceiveMemoryWarning() { }

    Responder* nextResponder() const override;

protected:
    ViewController() = default;

private:
    RefPtr<View> m_view;
};

} // namespace platform
