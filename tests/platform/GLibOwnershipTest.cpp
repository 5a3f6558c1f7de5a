/*
 * Tests the GLib ownership helpers: GRefPtr reference counting, owned out-parameters, signal
 * connections that end with their owner, and callback data handed to C code and taken back.
 * Watched records through a weak reference when its GObject is finalized, so the tests can read
 * the reference count while the object lives and see that the last release destroyed it.
 */
#include "platform/system/GLibOwnership.h"

#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// A GObject whose finalization the test can see.
struct Watched {
    GObject* object { G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)) };
    bool finalized { false };
    Watched()
    {
        // The weak reference fires during finalization and sets the flag without adding a
        // reference, so counts stay exact.
        g_object_weak_ref(
            object, [](gpointer data, GObject*) { static_cast<Watched*>(data)->finalized = true; }, this);
    }
    // Once finalized the object must not be touched, so the count reads 0 from the flag instead.
    unsigned count() const { return finalized ? 0 : object->ref_count; }
};

} // namespace

TEST(GLibOwnership, GRefPtrCountsAsItSays)
{
    Watched watched;
    {
        GRefPtr<GObject> adopted = adoptGRef(watched.object); // takes over the creation reference
        EXPECT_EQ(watched.count(), 1u);
        GRefPtr<GObject> retained { watched.object };
        EXPECT_EQ(watched.count(), 2u);
        GRefPtr<GObject> copy = retained;
        GRefPtr<GObject> moved = std::move(retained);
        EXPECT_FALSE(retained);
        // Three owners remain: adopted, copy and moved; the move emptied retained without adding a
        // reference.
        EXPECT_EQ(watched.count(), 3u);
        copy.reset();
        EXPECT_EQ(watched.count(), 2u);
    }
    EXPECT_TRUE(watched.finalized);
}

TEST(GLibOwnership, OutParametersAndSignalConnectionsAreOwned)
{
    GUniquePtr<GError> error;
    GUniquePtr<char> contents;
    EXPECT_FALSE(g_file_get_contents("/nonexistent/zapri", out(contents), nullptr, out(error)));
    ASSERT_TRUE(error);
    EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
    EXPECT_STRNE(messageOf(error), "unknown error");

    // A handler lives as long as its connection.
    int cancelledWhileConnected = 0;
    for (bool connected : { true, false }) {
        auto cancellable = adoptGRef(g_cancellable_new());
        // The handler counts into cancelledWhileConnected, so only the connected round may add to
        // it.
        GSignalConnection connection(cancellable.get(), g_signal_connect_swapped(cancellable.get(), "cancelled", G_CALLBACK(+[](int* count) { ++*count; }), &cancelledWhileConnected));
        if (!connected)
            connection.disconnect();
        g_cancellable_cancel(cancellable.get());
    }
    EXPECT_EQ(cancelledWhileConnected, 1);
}

TEST(GLibOwnership, CallbackDataIsTakenBackOnce)
{
    auto shared = std::make_shared<int>(7);
    gpointer data = callbackData(shared);
    // Handing the shared pointer over as callback data holds one extra owner until
    // adoptCallbackData takes it back and its scope ends.
    EXPECT_EQ(shared.use_count(), 2);
    {
        auto back = adoptCallbackData<std::shared_ptr<int>>(data);
        EXPECT_EQ(**back, 7);
    }
    EXPECT_EQ(shared.use_count(), 1);
}
