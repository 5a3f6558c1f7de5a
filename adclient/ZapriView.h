// The banner that a host application puts on its screen: a 320 by 48 point
// view that shows one ad at a time. requestAdWithDelegate() makes it and
// starts its first ad request at once; requestFreshAd() asks for another
// (the controller decides whether to honour it).
#pragma once

#include "adclient/ZapriController.h"
#include "adcore/ZapriDelegate.h"
#include "platform/ui/View.h"

namespace zapri {

class ZapriView : public platform::View {
public:
    // A new banner, in no view yet, whose first ad is already requested.
    static platform::Ref<ZapriView> requestAdWithDelegate(ZapriDelegate&);
    // The client's version, "20090617".
    static const char* version();

    const char* className() const override { return "ZapriView"; }
    virtual void requestFreshAd() = 0;

protected:
    explicit ZapriView(platform::Rect frame)
        : View(frame)
    {
    }
};

// The class that requestAdWithDelegate() actually makes: the banner and
// the controller it owns.
class ZapriViewInternal final : public ZapriView {
public:
    ~ZapriViewInternal() override;
    const char* className() const override { return "ZapriViewInternal"; }
    void requestFreshAd() override;
    ZapriController* controller() const { return m_controller.get(); }
    void setController(platform::RefPtr<ZapriController>);

private:
    friend class ZapriView;
    explicit ZapriViewInternal(platform::Rect frame)
        : ZapriView(frame)
    {
    }
    platform::RefPtr<ZapriController> m_controller;
};

} // namespace zapri
