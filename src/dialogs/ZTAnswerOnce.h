#pragma once

#include <functional>

/** A caller's callback that runs at most once: the first answer goes through, later ones are
    dropped. Questions use it so that a second press while the first answer is still being
    carried out never answers twice. */
template <typename... Args>
class ZTAnswerOnce
{
public:
    explicit ZTAnswerOnce (std::function<void (Args...)> callbackToUse) : callback (std::move (callbackToUse)) {}

    void answer (Args... args)
    {
        if (answered)
            return;
        answered = true;
        // Moved out first: the callback may destroy whoever holds this.
        auto toCall = std::move (callback);
        callback = nullptr;
        if (toCall)
            toCall (args...);
    }

    bool hasAnswered() const noexcept { return answered; }

private:
    std::function<void (Args...)> callback;
    bool answered = false;
};
