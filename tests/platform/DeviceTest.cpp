/*
 * Checks Device built from given inputs: the system name and version parsed from os-release text,
 * a per-application identifier derived from a machine id, and the current device's fields against
 * uname. The constructor takes the os-release text, the machine, an optional machine id, the model
 * and a kernel release. The kernel release serves as the version when os-release gives none, and
 * the name falls back to "Linux".
 */
#include "platform/system/Device.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

using namespace platform;

TEST(Device, ReadsTheSystemFromOSRelease)
{
    // The cases show that comment lines and keys that merely begin with NAME or VERSION_ID are
    // ignored. Surrounding spaces, quotes, escaped quotes and carriage returns are handled, and an
    // empty VERSION_ID also falls back to the kernel release.
    struct Case {
        std::string_view osRelease, name, version;
    } cases[] = {
        { "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "Debian GNU/Linux", "12" },
        { "NAME=Fedora\nVERSION_ID=39\n", "Fedora", "39" },
        { "# NAME=Commented\nNAME_EXTRA=x\n  NAME='Single quoted'  \nVERSION_ID_LIKE=1\n", "Single quoted", "6.1.0-test" },
        { "NAME=\"A \\\"quoted\\\" name\"\r\nVERSION_ID=\"\"\r\n", "A \"quoted\" name", "6.1.0-test" },
        { "", "Linux", "6.1.0-test" },
    };
    for (auto& test : cases) {
        Device device(std::string(test.osRelease), "aarch64", std::nullopt, "Computer", "6.1.0-test");
        EXPECT_EQ(device.systemName(), test.name) << test.osRelease;
        EXPECT_EQ(device.systemVersion(), test.version) << test.osRelease;
        EXPECT_EQ(device.machine(), "aarch64");
        EXPECT_EQ(device.model(), "Computer");
    }
}

TEST(Device, IdentifiesTheMachineDifferentlyForEachApplication)
{
    std::string machineId = "0123456789abcdef0123456789abcdef";
    Device device("", "x86_64", machineId + "\n");
    auto identifier = device.uniqueIdentifierForApplication("com.example.app");
    ASSERT_TRUE(identifier);
    // HMAC-SHA256 keyed "zapri-device-identifier:com.example.app" over the
    // machine id, first 20 bytes, computed independently.
    EXPECT_EQ(*identifier, "0986afa5d69cce6a5f8c2bde79b887113d698e65");

    // Without the trailing newline the same identifier results, so the newline after the machine
    // id is ignored.
    EXPECT_EQ(Device("", "x86_64", machineId).uniqueIdentifierForApplication("com.example.app"), identifier);
    auto other = device.uniqueIdentifierForApplication("com.example.other");
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *identifier);
    EXPECT_NE(Device("", "x86_64", "fedcba9876543210fedcba9876543210").uniqueIdentifierForApplication("com.example.app"), identifier);
    // Each identifier is 40 lowercase hex digits (20 bytes) and does not contain the start of the
    // machine id.
    for (auto& id : { *identifier, *other }) {
        EXPECT_EQ(id.size(), 40u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(id.find(machineId.substr(0, 8)), std::string::npos);
    }

    // A missing machine id, or one that is only whitespace, gives no identifier.
    EXPECT_EQ(Device("", "x86_64", std::nullopt).uniqueIdentifierForApplication("com.example.app"), std::nullopt);
    EXPECT_EQ(Device("", "x86_64", " \n").uniqueIdentifierForApplication("com.example.app"), std::nullopt);
}

TEST(Device, DescribesTheRunningMachine)
{
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    auto& device = Device::current();
    // current() returns the same object on every call.
    EXPECT_EQ(&device, &Device::current());
    EXPECT_EQ(device.machine(), names.machine);
    EXPECT_FALSE(device.model().empty());
    EXPECT_FALSE(device.systemName().empty());
    EXPECT_FALSE(device.systemVersion().empty());
}
