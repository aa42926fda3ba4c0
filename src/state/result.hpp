// How the library reports failure, one way throughout. A procedure that makes a value returns
// Result<T>: the value, or the message that says why there is none. A procedure that makes
// nothing returns std::optional<std::string>: nothing when all went well, else why it failed.
// Messages are written for the user: they name what was wrong and what is accepted.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace viruraz {

// Why something failed, as the user reads it.
struct Failure {
    std::string why;
};

inline Failure failure(std::string why) { return {std::move(why)}; }

// A value, or why there is none. Tested like a pointer: true when it holds the value.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }

    // Why there is no value; only when !ok().
    const std::string& error() const {
        assert(!ok());
        return std::get<1>(v_).why;
    }

private:
    std::variant<T, Failure> v_;
};

} // namespace viruraz
