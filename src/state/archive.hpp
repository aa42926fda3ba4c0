// Binary archives of a run's state, for checkpoints: numbers in the machine's own byte order
// and bit for bit (a double comes back as the very same double), containers with their sizes
// ahead. A class lists its members once, in a template member `archive(A& a) { a(m1, m2); }`,
// which both the writer and the reader call; a plain aggregate has a free `archive(A&, T&)`.
// The reader checks every size against the bytes left, so a damaged archive is refused, never
// read past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace viruraz {

// An archive that ends early or holds an impossible size.
struct ArchiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ArchiveWriter {
public:
    static constexpr bool reading = false;

    template <class... T> void operator()(const T&... v) { (put(v), ...); }
    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    template <class T> void put(const T& v) {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            char b[sizeof(T)];
            std::memcpy(b, &v, sizeof(T));
            out_.append(b, sizeof(T));
        } else if constexpr (requires(T & t, ArchiveWriter & a) { t.archive(a); }) {
            const_cast<T&>(v).archive(*this); // archive() only reads the members here
        } else {
            archive(*this, const_cast<T&>(v));
        }
    }
    void put(const std::string& v) {
        put(std::uint64_t(v.size()));
        out_.append(v);
    }
    template <class T> void put(const std::vector<T>& v) {
        put(std::uint64_t(v.size()));
        if constexpr (std::is_arithmetic_v<T>)
            out_.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
        else
            for (const T& e : v)
                put(e);
    }
    template <class T> void put(const std::optional<T>& v) {
        put(v.has_value());
        if (v)
            put(*v);
    }

    std::string out_;
};

class ArchiveReader {
public:
    static constexpr bool reading = true;

    explicit ArchiveReader(std::string_view in) : in_(in) {}
    template <class... T> void operator()(T&... v) { (get(v), ...); }
    std::size_t left() const { return in_.size(); }
    std::string_view rest() const { return in_; } // what is not read yet

private:
    void need(std::size_t n) const {
        if (n > in_.size())
            throw ArchiveError("it ends early");
    }
    std::size_t size_of(std::size_t element) {
        std::uint64_t n = 0;
        get(n);
        if (element > 0 && n > in_.size() / element)
            throw ArchiveError("it holds a size larger than the file");
        return std::size_t(n);
    }
    template <class T> void get(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            need(1);
            if (in_[0] != 0 && in_[0] != 1)
                throw ArchiveError("it holds a truth value that is neither 0 nor 1");
            v = in_[0] == 1;
            in_.remove_prefix(1);
        } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            need(sizeof(T));
            std::memcpy(&v, in_.data(), sizeof(T));
            in_.remove_prefix(sizeof(T));
        } else if constexpr (requires(T & t, ArchiveReader & a) { t.archive(a); }) {
            v.archive(*this);
        } else {
            archive(*this, v);
        }
    }
    void get(std::string& v) {
        const std::size_t n = size_of(1);
        v.assign(in_.data(), n);
        in_.remove_prefix(n);
    }
    template <class T> void get(std::vector<T>& v) {
        if constexpr (std::is_arithmetic_v<T>) {
            const std::size_t n = size_of(sizeof(T));
            v.resize(n);
            std::memcpy(v.data(), in_.data(), n * sizeof(T));
            in_.remove_prefix(n * sizeof(T));
        } else {
            const std::size_t n = size_of(1); // every element takes a byte at least
            v.clear();
            v.reserve(n);
            for (std::size_t k = 0; k < n; ++k)
                get(v.emplace_back());
        }
    }
    template <class T> void get(std::optional<T>& v) {
        bool has = false;
        get(has);
        v.reset();
        if (has) {
            T value{};
            get(value);
            v = std::move(value);
        }
    }

    std::string_view in_;
};

} // namespace viruraz
