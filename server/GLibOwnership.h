// Owners of the GLib and libsoup resources the reference network holds, so
// that each is released once, by whoever holds it, on every path.
//
// - GObjectRef<T>: one strong reference to a GObject (a soup server, a
//   socket, a stream, a message...). Copies take another reference.
// - GOwned<T, free>: a std::unique_ptr that releases with that function
//   (GErrorPtr, GBytesPtr, MainContextPtr, MainLoopPtr, GSourcePtr).
// - AttachedSource: a GSource attached to a context; destroying the owner
//   detaches the source (its callback never runs again) and drops it.
// - out(error): hands a GLib call the GError** of a GErrorPtr.
#pragma once

#include <glib-object.h>
#include <memory>
#include <utility>

namespace zapri::server {

template<typename T> class GObjectRef {
public:
    GObjectRef() = default;
    // Takes over a reference the caller holds (a "transfer full" result).
    static GObjectRef adopt(T* object)
    {
        GObjectRef ref;
        ref.m_object = object;
        return ref;
    }
    // Takes a reference of its own.
    static GObjectRef retain(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }

    GObjectRef(const GObjectRef& other)
        : m_object(other.m_object)
    {
        if (m_object)
            g_object_ref(m_object);
    }
    GObjectRef(GObjectRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectRef& operator=(GObjectRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectRef() { reset(); }

    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object; }

private:
    T* m_object { nullptr };
};

template<auto release> struct ReleaseWith {
    template<typename T> void operator()(T* pointer) const { release(pointer); }
};

template<typename T, auto release> using GOwned = std::unique_ptr<T, ReleaseWith<release>>;

using GErrorPtr = GOwned<GError, g_error_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using MainContextPtr = GOwned<GMainContext, g_main_context_unref>;
using MainLoopPtr = GOwned<GMainLoop, g_main_loop_unref>;
// A reference to a source; unlike AttachedSource, it leaves the source
// attached (a context keeps its sources until they are done).
using GSourcePtr = GOwned<GSource, g_source_unref>;

struct DestroySource {
    void operator()(GSource* source) const
    {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using AttachedSource = std::unique_ptr<GSource, DestroySource>;

// Lets a GLib call fill a GErrorPtr: `g_socket_bind(..., out(error))`. The
// error is handed over at the end of the full expression.
class GErrorOut {
public:
    explicit GErrorOut(GErrorPtr& owner)
        : m_owner(owner)
    {
    }
    ~GErrorOut()
    {
        if (m_error)
            m_owner.reset(m_error);
    }
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;

    operator GError**() { return &m_error; }

private:
    GErrorPtr& m_owner;
    GError* m_error { nullptr };
};

inline GErrorOut out(GErrorPtr& error)
{
    return GErrorOut(error);
}

// The message of an error, or `fallback` when there is none.
inline const char* messageOf(const GErrorPtr& error, const char* fallback = "unknown error")
{
    return error && error->message ? error->message : fallback;
}

} // namespace zapri::server
