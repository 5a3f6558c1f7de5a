/*
 * Keeps one view per controller, with the view's controller pointer always set to its current
 * controller and cleared when it is replaced or the controller dies. The view is made on first
 * use: a one-shot loader or a plain 320×480 view, then viewDidLoad.
 */
#include "platform/ui/ViewController.h"

namespace platform {

const PropertyTable& ViewController::settableProperties() const
{
    static const PropertyTable table { nullptr,
        {
            settableProperty<ViewController>("view", ViewProperty {}, [](ViewController& controller, Ref<View> view) { controller.setView(std::move(view)); }),
            settableProperty<ViewController>("interfaceFile", InterfaceFileProperty {}, [](ViewController& controller, std::string name, PropertyReader& reader) {
                reader.setInterfaceFile(controller, std::move(name));
            }),
        } };
    return table;
}

ViewController::~ViewController()
{
    if (m_view)
        m_view->setViewController(nullptr);
}

View& ViewController::view()
{
    if (!m_view) {
        loadView();
        // A loadView override or loader may set no view, so a plain one stands in before
        // viewDidLoad.
        if (!m_view)
            setView(View::create({ 0, 0, 320, 480 }));
        viewDidLoad();
    }
    return *m_view;
}

void ViewController::setView(RefPtr<View> view)
{
    // The old view's back pointer is cleared first, so it never points at this controller once
    // replaced.
    if (m_view)
        m_view->setViewController(nullptr);
    m_view = std::move(view);
    if (m_view)
        m_view->setViewController(this);
}

void ViewController::loadView()
{
    if (m_viewLoader) {
        auto loader = std::move(m_viewLoader);
        // A moved-from std::function has an unspecified state, so it is cleared outright; the
        // loader then runs only once.
        m_viewLoader = nullptr;
        loader(*this);
        return;
    }
    setView(View::create({ 0, 0, 320, 480 }));
}

bool ViewController::setOutlet(std::string_view name, Object& object)
{
    auto* view = dynamic_cast<View*>(&object);
    // Other names, or a non-view object, go to Object's handling.
    if (name != "view" || !view)
        return Object::setOutlet(name, object);
    setView(view);
    return true;
}

Responder* ViewController::nextResponder() const
{
    return m_view ? m_view->superview() : nullptr;
}

} // namespace platform
