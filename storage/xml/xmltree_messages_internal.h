// xmltree_messages_internal.h: the XML classes' message methods, each a function of the
// interface whose result object_method hands back as a whole pointer-sized word.
#pragma once

#include <type_traits>

#include "runtime/host/nativecall.h"
#include "vek_types.h"

template <auto F> struct XmlMessage;

template <typename R, typename... A, R (*F)(A...)> struct XmlMessage<F> {
    static void *call(A... a) {
        if constexpr (std::is_void_v<R>) {
            F(a...);
            return nullptr;
        } else if constexpr (std::is_pointer_v<R>) {
            return static_cast<void *>(F(a...));
        } else {
            return reinterpret_cast<void *>(static_cast<t_ptr_int>(F(a...)));
        }
    }
};

// The message method of F: a 32-bit result is widened with its sign, so -1 stays -1.
template <auto F> method xmlmsg() {
    return as_method(&XmlMessage<F>::call);
}
