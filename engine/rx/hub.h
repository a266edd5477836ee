#pragma once
// The message hub: one typed publish/subscribe broker for the whole process. It outlives scene
// loads. Publishing is synchronous: every current subscriber has run when Publish returns.
#include "engine/rx/stream.h"

namespace rr {

class MessageBroker {
public:
    // The one hub of the process.
    static MessageBroker& Default() {
        static MessageBroker hub;
        return hub;
    }

    template <class T> void      Publish(const T& message) { SubjectFor<T>().OnNext(message); }
    template <class T> Stream<T> Receive() { return SubjectFor<T>().AsStream(); }
    template <class T> size_t    subscriberCount() { return SubjectFor<T>().subscriberCount(); }

private:
    template <class T> static Subject<T>& SubjectFor() {
        static Subject<T> subject;
        return subject;
    }
};

} // namespace rr
