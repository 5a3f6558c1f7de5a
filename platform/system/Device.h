// The machine the program runs on: its model, operating system and a stable
// identifier for each application.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Device {
public:
    // Read once, on first use, from /etc/os-release, uname(),
    // /etc/machine-id and /sys/class/dmi/id/product_name.
    static const Device& current();

    // osReleaseText is the content of an os-release file; the kernel
    // release stands for the system version when that file has none.
    Device(std::string osReleaseText, std::string machine, std::optional<std::string> machineId, std::string model = "Computer", std::string kernelRelease = {});

    // The product name of the machine, "Computer" when it is not known.
    const std::string& model() const { return m_model; }
    // The os-release NAME, "Linux" when there is none.
    const std::string& systemName() const { return m_systemName; }
    // The os-release VERSION_ID, else the kernel release.
    const std::string& systemVersion() const { return m_systemVersion; }
    // The hardware architecture, as uname() names it ("x86_64").
    const std::string& machine() const { return m_machine; }

    // An identifier of this machine for one application: the first 20
    // bytes, in lower-case hex, of an HMAC-SHA256 of the machine id keyed
    // with the application identifier. Stable across runs, different for
    // each application, and never revealing the machine id itself. Nothing
    // when the machine id is unknown.
    std::optional<std::string> uniqueIdentifierForApplication(std::string_view applicationIdentifier) const;

private:
    std::string m_model;
    std::string m_systemName;
    std::string m_systemVersion;
    std::string m_machine;
    std::optional<std::string> m_machineId;
};

} // namespace platform
