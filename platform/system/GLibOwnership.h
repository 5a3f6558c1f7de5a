// Owners of GLib, GIO and GObject resources, so that each is released once,
// by whoever holds it, on every path. No owning raw pointer to a GLib
// object outlives the statement that made it.
//
// - GRefPtr<T>: one strong reference to a reference-counted object (any
//   GObject; GBytes, GVariant, GMainContext... through GRefTraits). Copies
//   take another reference. adoptGRef(p) takes over a "transfer full"
//   result; GRefPtr<T>(p) takes a reference of its own.
// - GUniquePtr<T>: a std::unique_ptr released with the type's own function
//   (GError, gchar, GBytes, GVariant, GVariantIter, GMainContext, GMainLoop,
//   GSource, GUri), per GUniqueDeleter.
// - out(owner): hands a GLib call the T** of a GUniquePtr<T> (an error, an
//   iterator); what the call stores is owned at the end of the statement.
// - AttachedGSource: a GSource attached to a context; destroying the owner
//   detaches the source (its callback never runs again) and drops it.
// - GSignalConnection: a handler connected to an instance's signal,
//   disconnected when the owner goes.
// - callbackData(value) / adoptCallbackData<T>(data): a value handed to a
//   C callback as its user data and taken back, exactly once, by the
//   callback (or by the destroy notify of a signal connection).
//
// Other rooms add their libraries' types by specializing GRefTraits or
// GUniqueDeleter next to their code.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <memory>
#include <utility>

namespace platform {

// How GRefPtr counts references; GObjects by default.
template<typename T> struct GRefTraits {
    static void ref(T* object) { g_object_ref(object); }
    static void unref(T* object) { g_object_unref(object); }
};

#define PLATFORM_GREF_TRAITS(Type, refFunction, unrefFunction)     \
    template<> struct GRefTraits<Type> {                           \
        static void ref(Type* object) { refFunction(object); }     \
        static void unref(Type* object) { unrefFunction(object); } \
    }

PLATFORM_GREF_TRAITS(GBytes, g_bytes_ref, g_bytes_unref);
PLATFORM_GREF_TRAITS(GVariant, g_variant_ref, g_variant_unref);
PLATFORM_GREF_TRAITS(GMainContext, g_main_context_ref, g_main_context_unref);
PLATFORM_GREF_TRAITS(GMainLoop, g_main_loop_ref, g_main_loop_unref);
PLATFORM_GREF_TRAITS(GSource, g_source_ref, g_source_unref);
PLATFORM_GREF_TRAITS(GUri, g_uri_ref, g_uri_unref);

template<typename T> class GRefPtr;
template<typename T> GRefPtr<T> adoptGRef(T*);

template<typename T> class GRefPtr {
public:
    GRefPtr() = default;
    GRefPtr(std::nullptr_t) { }
    // Takes a reference of its own.
    explicit GRefPtr(T* object)
        : m_object(object)
    {
        if (m_object)
            GRefTraits<T>::ref(m_object);
    }
    GRefPtr(const GRefPtr& other)
        : GRefPtr(other.m_object)
    {
    }
    GRefPtr(GRefPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GRefPtr& operator=(GRefPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GRefPtr() { reset(); }

    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            GRefTraits<T>::unref(object);
    }
    // Gives up the reference without releasing it (to a "transfer full"
    // parameter).
    [[nodiscard]] T* leakRef() { return std::exchange(m_object, nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object; }

private:
    friend GRefPtr adoptGRef<T>(T*);
    T* m_object { nullptr };
};

// Takes over a reference the caller holds (a "transfer full" result).
template<typename T> GRefPtr<T> adoptGRef(T* object)
{
    GRefPtr<T> owner;
    owner.m_object = object;
    return owner;
}

// How GUniquePtr releases; one specialization per type.
template<typename T> struct GUniqueDeleter;

#define PLATFORM_GUNIQUE_DELETER(Type, freeFunction)                    \
    template<> struct GUniqueDeleter<Type> {                            \
        void operator()(Type* pointer) const { freeFunction(pointer); } \
    }

PLATFORM_GUNIQUE_DELETER(GError, g_error_free);
PLATFORM_GUNIQUE_DELETER(char, g_free);
PLATFORM_GUNIQUE_DELETER(GBytes, g_bytes_unref);
PLATFORM_GUNIQUE_DELETER(GVariant, g_variant_unref);
PLATFORM_GUNIQUE_DELETER(GVariantIter, g_variant_iter_free);
PLATFORM_GUNIQUE_DELETER(GMainContext, g_main_context_unref);
PLATFORM_GUNIQUE_DELETER(GMainLoop, g_main_loop_unref);
PLATFORM_GUNIQUE_DELETER(GSource, g_source_unref);
PLATFORM_GUNIQUE_DELETER(GUri, g_uri_unref);

template<typename T> using GUniquePtr = std::unique_ptr<T, GUniqueDeleter<T>>;

// Lets a GLib call fill a GUniquePtr: `g_socket_bind(..., out(error))`. What
// the call stores is handed over at the end of the full expression.
template<typename T> class GUniqueOut {
public:
    explicit GUniqueOut(GUniquePtr<T>& owner)
        : m_owner(owner)
    {
    }
    ~GUniqueOut()
    {
        if (m_pointer)
            m_owner.reset(m_pointer);
    }
    GUniqueOut(const GUniqueOut&) = delete;
    GUniqueOut& operator=(const GUniqueOut&) = delete;

    operator T**() { return &m_pointer; }

private:
    GUniquePtr<T>& m_owner;
    T* m_pointer { nullptr };
};

template<typename T> GUniqueOut<T> out(GUniquePtr<T>& owner)
{
    return GUniqueOut<T>(owner);
}

// The message of an error, or `fallback` when there is none.
inline const char* messageOf(const GUniquePtr<GError>& error, const char* fallback = "unknown error")
{
    return error && error->message ? error->message : fallback;
}

struct DestroyGSource {
    void operator()(GSource* source) const
    {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using AttachedGSource = std::unique_ptr<GSource, DestroyGSource>;

// A signal handler that lives as long as its owner.
class GSignalConnection {
public:
    GSignalConnection() = default;
    GSignalConnection(gpointer instance, gulong handler)
        : m_instance(G_OBJECT(instance))
        , m_handler(handler)
    {
    }
    GSignalConnection(GSignalConnection&& other) noexcept
        : m_instance(std::move(other.m_instance))
        , m_handler(std::exchange(other.m_handler, 0))
    {
    }
    GSignalConnection& operator=(GSignalConnection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            m_instance = std::move(other.m_instance);
            m_handler = std::exchange(other.m_handler, 0);
        }
        return *this;
    }
    ~GSignalConnection() { disconnect(); }

    void disconnect()
    {
        if (m_instance && m_handler)
            g_signal_handler_disconnect(m_instance.get(), m_handler);
        m_handler = 0;
        m_instance.reset();
    }

private:
    GRefPtr<GObject> m_instance;
    gulong m_handler { 0 };
};

// A value handed to a C callback as its user data. The callback (or the
// destroy notify) takes it back with adoptCallbackData<T>() exactly once.
template<typename T> gpointer callbackData(T value)
{
    return new T(std::move(value));
}

template<typename T> std::unique_ptr<T> adoptCallbackData(gpointer data)
{
    return std::unique_ptr<T>(static_cast<T*>(data));
}

// The GDestroyNotify that frees the value of callbackData<T>().
template<typename T> void destroyCallbackData(gpointer data)
{
    adoptCallbackData<T>(data);
}

} // namespace platform
