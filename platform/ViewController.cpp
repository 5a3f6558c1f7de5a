/*
 * A view controller owns its view and marks itself on it, clearing that link when it replaces the
 * view or is destroyed.
 */
#include "platform/ViewController.h"

namespace platform {

ViewController::~ViewController()
{
    if (m_view)
        m_view->setViewController(nullptr);
}

View& ViewController::view()
{
    if (!m_view) {
        loadView();
        // A loadView override that sets no view still gets a plain 320 by 480 view, so viewDidLoad
        // always finds one.
        if (!m_view)
            setView(View::create({ 0, 0, 320, 480 }));
        viewDidLoad();
    }
    return *m_view;
}

void ViewController::setView(RefPtr<View> view)
{
    if (m_view)
        m_view->setViewController(nullptr);
    m_view = std::move(view);
    if (m_view)
        m_view->setViewController(this);
}

void ViewController::loadView()
{
    setView(View::create({ 0, 0, 320, 480 }));
}

Responder* ViewController::nextResponder() const
{
    return m_view ? m_view->superview() : nullptr;
}

} // namespace platform
