#include "app/JestboxViewController.h"

#include "interface/InterfaceFile.h"

namespace jestbox {

using namespace platform;

Ref<JestboxViewController> JestboxViewController::createFromInterfaceFile(std::string name, const Bundle& bundle)
{
    Ref<JestboxViewController> controller = create();
    setInterfaceFileForViewController(controller, std::move(name), bundle);
    return controller;
}

JestboxViewController::~JestboxViewController()
{
    SystemSound::dispose(m_bNoteFileObject);
}

void JestboxViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // A missing sound leaves no URL and no sound: the button then plays
    // nothing, silently.
    auto path = Bundle::mainBundle().pathForResource("dee", "wav");
    m_bNoteFileURLRef = path ? URL::fileURLWithPath(*path) : nullptr;
    if (m_bNoteFileURLRef)
        m_bNoteFileObject = SystemSound::create(m_bNoteFileURLRef->fileSystemPath());
}

void JestboxViewController::bSound(Object&)
{
    SystemSound::play(m_bNoteFileObject);
}

ActionMethod JestboxViewController::actionNamed(std::string_view selector)
{
    if (selector == "bSound:") {
        // The button keeps the action; the controller may go first.
        return [weakThis = platform::WeakPtr { *this }](Object& sender) {
            if (auto* controller = weakThis.get())
                controller->bSound(sender);
        };
    }
    return ViewController::actionNamed(selector);
}

} // namespace jestbox
