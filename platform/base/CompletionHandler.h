// A callback that runs exactly once.
//
// CompletionHandler<Signature> holds a function and is consumed when it is
// called: after the call it is empty. It can be moved, never copied, so one
// owner at a time answers for the call. Debug builds check the "once" from
// the callee's side: calling an empty handler (a second report) asserts, and
// so does destroying or overwriting a handler that was never called, unless
// it was made with MayBeDropped::Yes or the callee discarded it on purpose
// (a request that was cancelled owes no answer). Release builds compile the
// checks out.
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Whether a completion handler may go away without being called.
enum class MayBeDropped : bool { No,
    Yes };

template<typename> class CompletionHandler;

template<typename Out, typename... In> class CompletionHandler<Out(In...)> {
public:
    CompletionHandler() = default;
    CompletionHandler(std::nullptr_t) { }

    template<typename Function>
    requires(!std::same_as<std::remove_cvref_t<Function>, CompletionHandler> && std::is_invocable_r_v<Out, Function&, In...>)
        CompletionHandler(Function&& function, MayBeDropped mayBeDropped = MayBeDropped::No)
        : m_function(std::make_unique<Holder<std::decay_t<Function>>>(std::forward<Function>(function)))
        , m_mayBeDropped(mayBeDropped)
    {
    }

    CompletionHandler(CompletionHandler&& other) noexcept
        : m_function(std::move(other.m_function))
        , m_mayBeDropped(other.m_mayBeDropped)
    {
    }

    CompletionHandler& operator=(CompletionHandler&& other) noexcept
    {
        if (this != &other) {
            assertMayGo();
            m_function = std::move(other.m_function);
            m_mayBeDropped = other.m_mayBeDropped;
        }
        return *this;
    }

    CompletionHandler(const CompletionHandler&) = delete;
    CompletionHandler& operator=(const CompletionHandler&) = delete;

    ~CompletionHandler() { assertMayGo(); }

    explicit operator bool() const { return !!m_function; }

    // Runs the function and leaves the handler empty. The function is taken
    // out before it runs, so it may destroy the object that held the handler.
    Out operator()(In... arguments)
    {
        assert(m_function && "a completion handler runs once");
        auto function = std::move(m_function);
        return function->call(std::forward<In>(arguments)...);
    }

    // Lets go of the function without calling it: for the callee that was
    // told that no answer is wanted any more.
    void discard() { m_function = nullptr; }

private:
    struct Function {
        virtual ~Function() = default;
        virtual Out call(In...) = 0;
    };
    template<typename F> struct Holder final : Function {
        template<typename G>
        explicit Holder(G&& function)
            : function(std::forward<G>(function))
        {
        }
        Out call(In... arguments) override { return function(std::forward<In>(arguments)...); }
        F function;
    };

    void assertMayGo() const { assert((!m_function || m_mayBeDropped == MayBeDropped::Yes) && "a completion handler was dropped without being called"); }

    std::unique_ptr<Function> m_function;
    MayBeDropped m_mayBeDropped { MayBeDropped::No };
};

} // namespace platform
