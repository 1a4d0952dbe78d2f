// One record per host call: "CALL: name(args) = result -> outs". Arguments are
// formatted when the call starts, so what the plug-in passed is what is shown.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>

#include "faults.h"
#include "float_text.h"
#include "output.h"

namespace sim {

// A 0-terminated id list passed by the plug-in (printed without the 0).
template <class T>
struct Ids {
    const T* p;
};
template <class T>
Ids<T> ids(const T* p) {
    return Ids<T>{p};
}

// A text array ended by null or an empty text.
struct Texts {
    const char** p;
};

// A password: only whether one was passed, and its length, is shown.
struct Secret {
    const char* p;
};
inline std::string fmt(Secret s) {
    if (!s.p) return "null";
    if (!*s.p) return "\"\"";
    return "<secret " + std::to_string(std::char_traits<char>::length(s.p)) + " bytes>";
}

// Printed as it is (already formatted).
struct Raw {
    std::string text;
};
inline std::string fmt(const Raw& r) { return r.text; }

inline std::string fmt(const char* s) { return quote(s); }
inline std::string fmt(const std::string& s) { return quote(s.c_str()); }
inline std::string fmt(Texts t) {
    if (!t.p) return "null";
    std::string out = "[";
    for (int i = 0; i < 64 && t.p[i] && t.p[i][0]; ++i) out += (i ? ", " : "") + quote(t.p[i]);
    return out + "]";
}
template <class T>
std::string fmt(Ids<T> list) {
    if (!list.p) return "null";
    std::string out = "[";
    for (std::size_t i = 0; list.p[i] != 0 && i < 4096; ++i) out += (i ? ", " : "") + std::to_string(list.p[i]);
    return out + "]";
}
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
std::string fmt(T v) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return float_text(v);
    } else {
        return std::to_string(v);
    }
}

template <class... A>
std::string fmt_list(const A&... values) {
    std::string out;
    ((out += (out.empty() ? "" : ", ") + fmt(values)), ...);
    return out;
}

class HostCall {
public:
    template <class... A>
    explicit HostCall(const char* name, const A&... args)
        : name_(name), args_(thread_quiet() ? std::string() : fmt_list(args...)) {}

    // The injected failure code for this call, if one is armed.
    std::optional<unsigned int> injected() const { return fault_take(name_); }

    unsigned int fail(unsigned int code) const {
        print(" = " + std::to_string(code));
        return code;
    }
    template <class... O>
    unsigned int ok(const O&... outs) const {
        if (!thread_quiet()) print(" = 0" + arrow(outs...));
        return 0;
    }
    template <class... O>
    void done(const O&... outs) const {
        if (!thread_quiet()) print(arrow(outs...));
    }

private:
    template <class... O>
    static std::string arrow(const O&... outs) {
        if constexpr (sizeof...(O) == 0) {
            return "";
        } else {
            return " -> " + fmt_list(outs...);
        }
    }
    // A quiet thread's record is never built, so load costs what the call does.
    void print(const std::string& tail) const {
        if (thread_quiet()) return;
        emit("CALL", std::string(name_) + "(" + args_ + ")" + tail);
    }

    const char* name_;
    std::string args_;
};

}  // namespace sim
