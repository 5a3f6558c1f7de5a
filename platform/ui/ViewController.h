// A controller of one view: made lazily through loadView, then viewDidLoad.
// It is the view's next responder.
#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace platform {

class ViewController : public Object, public Responder, public HasSettableProperties {
public:
    static Ref<ViewController> create() { return adoptRef(*new ViewController); }
    virtual ~ViewController();

    // The view, loaded on first use.
    View& view();
    bool isViewLoaded() const { return bool(m_view); }
    void setView(RefPtr<View>);

    // Makes the view: through the view loader when there is one (a
    // controller made from an interface file loads that file), otherwise a
    // plain view of the screen's size.
    virtual void loadView();
    using ViewLoader = std::function<void(ViewController&)>;
    void setViewLoader(ViewLoader loader) { m_viewLoader = std::move(loader); }
    virtual void viewDidLoad() { }
    virtual void didReceiveMemoryWarning() { }

    Responder* nextResponder() const override;
    // The "view" outlet.
    bool setOutlet(std::string_view, Object&) override;

    // What interface files may set: view (a view description) and
    // interfaceFile (the file to load the view from when it is asked for).
    const PropertyTable& settableProperties() const override;
    std::string classNameForMessages() const override { return "view controller"; }

protected:
    ViewController() = default;

private:
    RefPtr<View> m_view;
    ViewLoader m_viewLoader;
};

} // namespace platform
