// The sound screen: one button that plays the "dee" sound, and the ad
// host's banner area (both from its interface file).
#pragma once

#include "platform/net/URL.h"
#include "platform/system/Bundle.h"
#include "platform/system/SystemSound.h"
#include "platform/ui/ViewController.h"

namespace jestbox {

class JestboxViewController final : public platform::ViewController {
public:
    static platform::Ref<JestboxViewController> create() { return platform::adoptRef(*new JestboxViewController); }
    // A controller whose view comes from the bundle's interface file.
    static platform::Ref<JestboxViewController> createFromInterfaceFile(std::string name, const platform::Bundle&);
    ~JestboxViewController() override;

    platform::URL* bNoteFileURLRef() const { return m_bNoteFileURLRef.get(); }
    void setBNoteFileURLRef(platform::RefPtr<platform::URL> url) { m_bNoteFileURLRef = std::move(url); }
    platform::SystemSound::SoundID bNoteFileObject() const { return m_bNoteFileObject; }

    void viewDidLoad() override;
    // Plays the sound again on each press; the sender is ignored.
    void bSound(platform::Object& sender);

    // The "bSound:" action.
    platform::ActionMethod actionNamed(std::string_view) override;

private:
    JestboxViewController() = default;

    platform::RefPtr<platform::URL> m_bNoteFileURLRef;
    platform::SystemSound::SoundID m_bNoteFileObject { 0 };
};

} // namespace jestbox
